#pragma once

#include "commands/mod.h"

namespace vl::commands {

// The time reports per project and task.
Answer get_task_time_today(Call& call);
Answer get_project_time_today(Call& call);
Answer get_today_time_breakdown(Call& call);
Answer get_time_tracking_range(Call& call);
Answer get_all_time_stats(Call& call);

// check_force_logout: true once after the server ended the session.
Answer check_force_logout(Call& call);

}  // namespace vl::commands
