#pragma once

// What tracking asks of the subsystems around it: the activity logger, the screen recorder,
// the lock monitor, the browser address poller, the screenshot capture, the synchronisation
// and the session archive. Each call goes through one installable table, so tracking runs
// against recording fakes in tests and each owner installs its own entries at start-up.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "activity/window/input_hooks.h"
#include "base/result.h"
#include "db/activity_interval.h"
#include "rt/task.h"
#include "state/selection.h"

namespace vl::tracking {

struct TrackingServices {
  // ---- Activity logger ----
  // Starts a logger session for the user (or none) and answers its id.
  std::function<Result<std::string>(std::optional<std::string> user_id)> start_new_session;
  // Ends the current logger session, answering its failure.
  std::function<Status<>()> end_current_session;
  // Ends the current logger session, reporting a failure on the console.
  std::function<void()> end_session_safely;
  // Saves the partial interval since the last tick.
  std::function<void()> force_flush;
  // The current logger session id; empty when none runs.
  std::function<std::string()> get_current_session_id;
  // The minute tick: builds, stores and answers one interval.
  std::function<Result<db::ActivityInterval>(
      activity::window::InputCountersPtr counters, std::optional<state::Selection> project,
      std::optional<state::Selection> task, std::optional<std::vector<std::string>> screenshots)>
      log_activity;

  // ---- Screen recorder ----
  std::function<void(bool blur)> start_screen_recording;
  std::function<void()> stop_screen_recording;
  std::function<void()> pause_screen_recording;
  std::function<void()> resume_screen_recording;
  std::function<void()> stop_current_chunk;
  std::function<void()> start_new_chunk;

  // ---- Lock and display monitor ----
  // Called from a task of the tracking runtime, where its poll then runs.
  std::function<void()> start_lock_screen_monitor;

  // ---- Browser address poller ----
  // The poller's thread body; returns once tracking stops, the program exits or the token
  // asks it to stop.
  std::function<void(std::stop_token stop)> run_browser_url_poller;

  // ---- Screenshots ----
  // Captures every display, queues each file for upload and answers the saved paths.
  std::function<std::vector<std::string>(bool blur)> capture_and_queue_screenshot;

  // ---- Synchronisation and archive ----
  // One synchronisation run: "Sync completed" or the failure.
  std::function<rt::Task<Result<std::string>>()> trigger_sync;
  // Archives the synced sessions and answers the report.
  std::function<rt::Task<Result<std::string>>(std::string session_id)> archive_synced_sessions;
};

// The services in force. An entry nobody installed does nothing; one that answers a value
// answers an empty one, and one that answers a result fails with "<entry> is not available".
const TrackingServices& services();

// Installs a whole table; empty entries get the defaults above. A table once installed stays
// alive for the whole process, so a thread still calling an entry of the one before is safe.
void install_services(TrackingServices table);

// Changes some entries of the table in force and installs the result (each owner sets its
// own at start-up).
void update_services(const std::function<void(TrackingServices&)>& edit);

// Installs a table for its lifetime and puts back the one before it (tests).
class ScopedServices {
 public:
  explicit ScopedServices(TrackingServices table);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  const TrackingServices* previous_;
};

}  // namespace vl::tracking
