#pragma once

// Tracking's commands: starting, pausing, resuming and stopping tracking with the start-up task
// that brings a session's components up on the tracking runtime and the post-stop task that
// synchronises and archives the stopped session; and the idle countdown window.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "commands/mod.h"
#include "state/managed_states.h"
#include "state/tracking_settings.h"

namespace vl::commands {

inline constexpr std::string_view kCountdownWindow = "countdown";

// start_countdown: shows the countdown window, centred on the monitor under the cursor, and
// sends it `start-countdown` with "secs", when the settings want it and tracking runs.
Answer start_countdown(Call& call);
// hide_countdown: hides the countdown window; null.
Answer hide_countdown(Call& call);

// Where a window of that size stands centred on the monitor, each half truncated toward zero
// (a window larger than the monitor stands left of or above its origin).
PhysicalPosition centered_on(const MonitorArea& monitor, PhysicalSize window);

// Centres the window on the monitor under the cursor; falls back to the shell's centring
// when the cursor, its monitor or the window's size cannot be had.
void center_countdown_window(AppHandle& app);

// ---- Starting and stopping tracking ----

// Installs the real neighbours (the activity logger, the screen recorder, the screenshot
// capture, the lock monitor, the browser address poller, the synchronisation and the session
// archive) into the tracking services. Start-up calls it once.
void install_tracking_services();

// The commands. Start takes the settings, project and task states; its slow work runs in
// init_tracking_components, which it does not wait for.
rt::Task<Answer> start_tracking_users_activity(Call& call);
rt::Task<Answer> pause_tracking_users_activity(Call& call);
rt::Task<Answer> resume_tracking_users_activity(Call& call);
rt::Task<Answer> stop_tracking_users_activity(Call& call);

// The start-up task of tracking session `session`: the logger session, then the threads, each
// phase announced, then the "active" status. It stops where it stands, announcing nothing
// more, once its session is no longer the running one.
rt::Task<void> init_tracking_components(AppHandle& app, state::TrackingSettings settings,
                                        state::ProjectState& project, state::TaskState& task,
                                        std::uint32_t session, std::stop_token session_stop);

// What stop does, for the command and the graceful shutdown: "Tracking stopped successfully",
// "Already stopped", or the failure of the thread join. Spawns the post-stop task for the
// ended logger session, if there was one.
rt::Task<Result<std::string>> stop_tracking();

// After a stop: waits, synchronises, then archives the stopped logger session.
rt::Task<void> run_post_tracking_tasks(std::string session_id);

}  // namespace vl::commands
