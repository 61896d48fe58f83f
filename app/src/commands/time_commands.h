#pragma once

#include "commands/mod.h"

namespace vl::commands {

// The time reports per project and task.
Answer get_task_time_today(Call& call);
Answer get_project_time_today(Call& call);
Answer get_today_time_breakdown(Call& call);
Answer get_time_tracking_range(Call& call);
Answer get_all_time_stats(Call& call);

// Today's totals: the page's absolute totals saved, the live total, and the two counters.
rt::Task<Answer> save_current_session_time(Call& call);
rt::Task<Answer> get_live_today_total(Call& call);
rt::Task<Answer> get_today_total_time(Call& call);
rt::Task<Answer> get_today_break_time_cmd(Call& call);

// Loads today's totals of the current user on the blocking pool; the sign-in's loader of
// today's totals (CommandSettings::load_daily_totals) and the start-up use it.
rt::Task<Status<>> load_daily_totals();

// check_force_logout: true once after the server ended the session.
Answer check_force_logout(Call& call);

}  // namespace vl::commands
