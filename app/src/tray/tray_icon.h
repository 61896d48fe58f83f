#pragma once

// The system tray icon as the program builds it; the platform draws it.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vl::tray {

struct MenuItem {
  std::string id;  // comes back in the menu event
  std::string label;
  bool enabled = true;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

// Something the pointer did on the icon.
struct IconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;  // of a click
  ButtonState state = ButtonState::Up;     // of a click
};

struct TrayIconSpec {
  // RGBA pixels, width × height × 4 bytes.
  std::span<const std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  std::string tooltip;
  // The menu also opens on the release of a left click, not only of a right one.
  bool menu_on_left_click = false;
  std::vector<MenuItem> menu;
  std::function<void(std::string_view id)> on_menu_event;
  std::function<void(const IconEvent&)> on_icon_event;
};

// What shows tray icons on this desktop.
enum class TrayHost {
  StatusNotifier,  // a StatusNotifierWatcher on the session bus (KDE Plasma, GNOME's extension)
  XEmbed,          // an X11 system tray (the `_NET_SYSTEM_TRAY_S<screen>` selection's owner)
  NoTray,
};

// Builds tray icons. An icon built lives for the rest of the process. Main thread only.
class TrayBuilder {
 public:
  virtual ~TrayBuilder() = default;
  // Where an icon built now would show.
  virtual TrayHost host() = 0;
  // Fails when there is no host.
  virtual Status<> build(TrayIconSpec spec) = 0;
};

// The desktop's tray: a StatusNotifierItem (with its menu over D-Bus) where a watcher is on
// the session bus, else a GTK status icon where an X11 system tray is, else none.
TrayBuilder& system_tray();

}  // namespace vl::tray
