#pragma once

#include "auth/network/settings.h"
#include "commands/mod.h"

namespace vl::commands {

// Start at login through the injected AutostartManager ("manager"): the confirmation, or
// the manager's own failure text.
Answer enable_autostart(Call& call);
Answer disable_autostart(Call& call);
Answer is_autostart_enabled(Call& call);

// get_app_version: the package version text.
Answer get_app_version(Call& call);

// get_system_boot_time: when the computer started, Unix seconds.
Answer get_system_boot_time(Call& call);

// open_system_settings: "pane" is only reported; this desktop has no privacy pane to open.
Answer open_system_settings(Call& call);

// probe_screen_recording_permission: true; capturing the screen needs no permission here.
Answer probe_screen_recording_permission(Call& call);

// minimize_to_tray: hides the main window, if there is one, or iconifies it when the desktop
// shows no tray icon; answers null in every case.
rt::Task<Answer> minimize_to_tray(Call& call);

// check_network_status: true when the settings' check page answers 2xx in time, else false.
rt::Task<Answer> check_network_status(Call& call, auth::network::NetworkSettings settings);

// get_system_idle_seconds: whole seconds since the user's last keyboard or mouse input.
Answer get_system_idle_seconds(Call& call);

}  // namespace vl::commands
