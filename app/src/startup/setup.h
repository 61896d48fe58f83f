#pragma once

// The setup step that runs once the window loop is ready, and the deferred start-up it hands
// the rest to: the database, the repairs of an earlier run, and the services in three phases,
// each announced to the pages.

#include <functional>

#include "base/result.h"
#include "commands/app_handle.h"
#include "rt/task.h"

namespace vl::startup {

// Start-up steps that belong to other parts of the program; an unset one is skipped.
struct StartupHooks {
  // Builds the tray; its error fails the setup.
  std::function<Status<>()> setup_tray;
  // Starts the retry loop of the intervals parked after a failed write.
  std::function<void()> spawn_interval_recovery;
  // Loads today's totals of the logged-in user into the counters (zeroes them when nobody is).
  std::function<rt::Task<Status<>>()> load_time_tracking_data;
};

// Shows the main window, builds the tray and starts deferred_app_init on the shell's runtime
// without waiting for it. `app` must outlive that task. Main thread.
Status<> app_setup(commands::AppHandle& app, const StartupHooks& hooks);

// Opens the database (db-ready or db-init-error), removes intervals without a session, starts
// interval recovery and the clean-up of open visits, then the three phases (app-init-phase),
// app-initialized, and after a pause the background auto-sync (auto_sync_started). Its pauses
// are the start-up periods. Never fails; a step that fails is printed and skipped.
rt::Task<void> deferred_app_init(commands::AppHandle& app, StartupHooks hooks);

// ---- The jobs the deferred start-up starts and does not wait for ----

// Closes the browser visits a crash left open; nothing without a database.
rt::Task<void> cleanup_orphaned_browser_visits();
// The activity logger's start-up, on the blocking pool.
void init_activity_logger_blocking();
// Today's totals through the hook.
rt::Task<void> load_time_tracking_on_start(std::function<rt::Task<Status<>>()> load);
// Creates, starts and installs the sync service; sync-service-ready or sync-service-error.
rt::Task<void> init_sync_service_task(commands::AppHandle& app);

}  // namespace vl::startup
