#include "commands/shutdown.h"

#include <mutex>
#include <utility>

#include "activity/logger/mod.h"
#include "cleanup/exit.h"
#include "platform/console.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/periods.h"
#include "sync/auto_sync.h"
#include "sync/on_demand.h"
#include "tracking/break_state.h"

namespace vl::commands {
namespace {

std::mutex steps_mu;
ShutdownSteps installed_steps;

ShutdownSteps current_steps() {
  std::lock_guard lock(steps_mu);
  ShutdownSteps steps = installed_steps;
  if (!steps.end_session) steps.end_session = &activity::logger::end_session_safely;
  return steps;
}

// Runs the final sync under its own limit; the text is what the console shows.
rt::Task<void> final_sync() {
  auto outcome =
      co_await rt::timeout(state::periods().shutdown_sync_wait, sync::prepare_app_shutdown());
  if (outcome) {
    console::outf("✅ Final sync completed: {}", *outcome);
  } else {
    console::err("⏰ Final sync timeout");
  }
}

}  // namespace

void install_shutdown_steps(ShutdownSteps steps) {
  std::lock_guard lock(steps_mu);
  installed_steps = std::move(steps);
}

ScopedShutdownSteps::ScopedShutdownSteps(ShutdownSteps steps) {
  std::lock_guard lock(steps_mu);
  previous_ = std::exchange(installed_steps, std::move(steps));
}

ScopedShutdownSteps::~ScopedShutdownSteps() {
  std::lock_guard lock(steps_mu);
  installed_steps = std::move(previous_);
}

rt::Task<Status<>> graceful_shutdown(AppHandle&) {
  console::out("🔄 Starting graceful shutdown sequence...");
  state::APP_EXITING.store(true);

  sync::AUTO_SYNC_ACTIVE.store(false);

  co_await final_sync();

  // A running break ends with the program whether tracking runs or not: its row stays open
  // for the start-up check of the next run.
  if (tracking::is_on_break()) tracking::clear_break_state();

  const ShutdownSteps steps = current_steps();
  if (state::TRACKING_ACTIVE.load() && steps.stop_tracking) {
    Result<std::string> stopped = co_await steps.stop_tracking();
    if (!stopped) console::errf("⚠️ Failed to stop tracking: {}", stopped.error());
  }

  if (steps.save_daily_totals) {
    auto saving = rt::spawn_blocking(steps.save_daily_totals);
    auto saved = co_await saving.join();
    if (!saved) {
      console::errf("⚠️ Failed to save time tracking data: {}", saved.error());
    } else if (!*saved) {
      console::errf("⚠️ Failed to save time tracking data: {}", saved->error());
    }
  }

  auto ending = rt::spawn_blocking(steps.end_session);
  auto ended = co_await ending.join();
  if (!ended) console::errf("⚠️ Failed to end the logger session: {}", ended.error());

  console::out("✅ Graceful shutdown sequence completed");
  co_return ok_unit;
}

rt::Task<void> clean_up_and_exit(AppHandle& app) {
  // The clean-up waits for threads: on the blocking pool, awaited.
  auto cleaning = rt::spawn_blocking([] { cleanup::cleanup_on_exit(); });
  auto cleaned = co_await cleaning.join();
  if (!cleaned) cleanup::cleanup_on_exit();  // the pool is gone: here, then
  app.request_exit(0);
}

rt::Task<void> tray_quit(AppHandle& app) {
  auto outcome =
      co_await rt::timeout(state::periods().graceful_shutdown_limit, graceful_shutdown(app));
  if (!outcome) {
    console::err("⏰ Shutdown timeout - forcing exit");
  } else if (!*outcome) {
    console::errf("❌ Shutdown error: {}", outcome->error());
  } else {
    console::out("✅ Graceful shutdown completed");
  }
  co_await clean_up_and_exit(app);
}

rt::Task<Answer> quit_app(Call& call) {
  AppHandle& app = call.app();
  // The outcome is not reported here: the exit follows whatever it was.
  co_await rt::timeout(state::periods().graceful_shutdown_limit, graceful_shutdown(app));
  co_await clean_up_and_exit(app);
  co_return json_null();
}

}  // namespace vl::commands
