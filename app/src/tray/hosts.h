#pragma once

// The tray hosts a desktop may have, and the builder of an icon for each. system_tray()
// chooses among them.

#include "tray/tray_icon.h"

namespace vl::tray {

// Whether a StatusNotifierWatcher owns its name on the session bus. A session without a bus
// address has none (no bus is started for the question).
bool status_notifier_watcher_present();
// Whether the default screen's X11 system tray selection has an owner.
bool xembed_tray_present();
// The host an icon goes to: the watcher first, then the X11 tray.
TrayHost detect_tray_host();

// A StatusNotifierItem with its menu exported over D-Bus (libayatana-appindicator).
TrayBuilder& status_notifier_tray();
// A GTK status icon, embedded by an X11 system tray.
TrayBuilder& xembed_tray();

}  // namespace vl::tray
