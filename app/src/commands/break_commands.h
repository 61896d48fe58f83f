#pragma once

// The break commands: start, status, end, and the start-up check of a break left open.

#include "commands/mod.h"

namespace vl::commands {

rt::Task<Answer> start_break_tracking(Call& call);
rt::Task<Answer> get_break_status(Call& call);
rt::Task<Answer> end_break_tracking(Call& call);
rt::Task<Answer> check_break_on_startup(Call& call);

// Makes a break watchdog that ends a break while tracking was started again during it stop
// tracking the way the stop command does and announce it with `tracking-status` "stopped"
// (start-up; `app` lives for the whole process).
void install_break_watchdog_stop(AppHandle& app);

}  // namespace vl::commands
