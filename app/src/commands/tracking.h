#pragma once

// Starting, pausing, resuming and stopping tracking: the four commands, the start-up task
// that brings a session's components up on the tracking runtime, and the post-stop task that
// synchronises and archives the stopped session.

#include <cstdint>
#include <stop_token>
#include <string>

#include "commands/mod.h"
#include "state/managed_states.h"
#include "state/tracking_settings.h"

namespace vl::commands {

// Installs the neighbours that exist today (the activity logger, the screen recorder, the
// screenshot capture, the lock monitor and the session archive) into the tracking services.
// Start-up calls it once.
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
