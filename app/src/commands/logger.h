#pragma once

#include "commands/mod.h"

namespace vl::commands {

// The activity logger's commands, all answered at once on the calling thread.
Answer start_new_session(Call& call);
Answer end_current_session(Call& call);
Answer get_recent_intervals(Call& call);
Answer get_session_stats(Call& call);
Answer get_productivity_insights(Call& call);

}  // namespace vl::commands
