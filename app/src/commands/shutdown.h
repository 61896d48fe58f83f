#pragma once

// The one orderly way the program ends: quit from the page or from the tray.

#include <functional>
#include <string>

#include "base/result.h"
#include "commands/mod.h"
#include "rt/task.h"

namespace vl::commands {

// The shutdown's steps that other subsystems own, installed by them at start-up. A step not
// installed is skipped; the logger session's end defaults to the logger's own.
struct ShutdownSteps {
  // Stops tracking as the page's stop does; its answer, or its error text.
  std::function<rt::Task<Result<std::string>>()> stop_tracking;
  // Writes today's totals; blocking (run on the blocking pool). Its error text.
  std::function<Status<>()> save_daily_totals;
  // Ends the logger session; reports its own failure.
  std::function<void()> end_session;
};

// Replaces the installed steps.
void install_shutdown_steps(ShutdownSteps steps);

// Installs steps for its lifetime and puts back the ones before (tests).
class ScopedShutdownSteps {
 public:
  explicit ScopedShutdownSteps(ShutdownSteps steps);
  ~ScopedShutdownSteps();
  ScopedShutdownSteps(const ScopedShutdownSteps&) = delete;
  ScopedShutdownSteps& operator=(const ScopedShutdownSteps&) = delete;

 private:
  ShutdownSteps previous_;
};

// Raises APP_EXITING, stops the auto-sync, runs the final sync under its limit, stops
// tracking when it runs, saves today's totals and ends the logger session. Each step reports
// its own failure and the sequence goes on.
rt::Task<Status<>> graceful_shutdown(AppHandle& app);

// The exit clean-up, then the exit request with code 0.
rt::Task<void> clean_up_and_exit(AppHandle& app);

// The tray's Quit: graceful_shutdown under its limit with its outcome on the console, then
// the exit clean-up and the exit request with code 0.
rt::Task<void> tray_quit(AppHandle& app);

// quit_app: as tray_quit, silently; answers null once the exit has been asked for.
rt::Task<Answer> quit_app(Call& call);

}  // namespace vl::commands
