#pragma once

// The values the page keeps the native side informed of (the tracking settings, the current
// project and task) and the status flags it reads or reports. All answer at once and never
// touch the database.

#include "commands/mod.h"

namespace vl::commands {

// get_settings: the saved tracking settings, or the defaults while none were saved.
Answer get_settings(Call& call);
// save_settings: the nine settings; the live policy cells take them before the state does.
Answer save_settings(Call& call);

// The current project and task: the saved selection, or null.
Answer get_project(Call& call);
Answer save_project(Call& call);
Answer get_task(Call& call);
Answer save_task(Call& call);

// {active, paused, recording, status} from the tracking flags.
Answer get_tracking_status(Call& call);
// "Recording" or "Idle".
Answer get_recording_status(Call& call);
Answer is_logged_in(Call& call);
// set_tracking_state: what the page reports as its tracking state, for the heartbeat.
Answer set_tracking_state(Call& call);

}  // namespace vl::commands
