#pragma once

// The threads of a tracking session and the short jobs they start. Every thread carries the
// number of the session it belongs to and ends once that session is no longer the running
// one (stopped, or replaced by a newer start), once the program exits, or once its stop
// token asks.

#include <cstdint>
#include <stop_token>

#include "commands/app_handle.h"
#include "db/activity_interval.h"
#include "state/managed_states.h"
#include "state/tracked_thread.h"
#include "state/tracking_settings.h"

namespace vl::commands {

// ---- Thread bodies ----

// Installs the input hooks, then turns once per activity turn and logs one interval per
// activity tick; ends the logger session only when it reaches the turn limit.
void run_activity_thread(std::stop_token stop, AppHandle& app,
                         const state::TrackingSettings& settings, std::uint32_t session,
                         state::ProjectState& project, state::TaskState& task);

// Starts a timed screenshot every SCREENSHOT_FREQUENCY_MINUTES minutes.
void run_screenshot_thread(std::stop_token stop, AppHandle& app,
                           const state::TrackingSettings& settings, std::uint32_t session);

// Switches screen recording on and off with RECORDING_POLICY_ENABLED and keeps it paused
// while tracking is paused; leaves recording off when it ends.
void run_recording_thread(std::stop_token stop, AppHandle& app,
                          const state::TrackingSettings& settings, std::uint32_t session);

// ---- Thread entries of the start-up task ----
// Each thread also stops when `session_stop` asks. The app and the two states outlive the
// threads.

state::TrackedThread run_activity_thread_entry(AppHandle& app, state::TrackingSettings settings,
                                               std::uint32_t session, state::ProjectState& project,
                                               state::TaskState& task,
                                               std::stop_token session_stop);
// Waits the poller's start delay, then runs the browser address poller.
state::TrackedThread start_browser_poller_delayed(std::stop_token session_stop);
state::TrackedThread run_screenshot_thread_entry(AppHandle& app, state::TrackingSettings settings,
                                                 std::uint32_t session,
                                                 std::stop_token session_stop);
// Waits the recording thread's start delay, then runs the recording-policy thread.
state::TrackedThread start_recording_thread_delayed(AppHandle& app,
                                                    state::TrackingSettings settings,
                                                    std::uint32_t session,
                                                    std::stop_token session_stop);

// ---- Short jobs, started without waiting for them ----

// Skipped while tracking is paused; otherwise captures, keeps the first path for the next
// interval and emits `screenshot-captured` with every path (also none).
void capture_screenshot_job(AppHandle& app, bool blur);
// Emits `activity-logged` with the interval.
void emit_activity_logged(AppHandle& app, const db::ActivityInterval& interval);
// Starts the screen recorder.
void start_recording_job(bool blur);

}  // namespace vl::commands
