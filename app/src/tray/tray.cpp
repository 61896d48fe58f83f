#include "tray/tray.h"

#include "cleanup/exit.h"
#include "commands/shutdown.h"
#include "config/context.h"
#include "platform/console.h"
#include "rt/runtime.h"
#include "rt/task.h"

namespace vl::tray {
namespace {

using commands::AppHandle;
using commands::json_null;

// Show, then focus, the main window; either may fail unseen. Nothing when it is not there.
void show_and_focus_main(AppHandle& app) {
  if (!app.has_window(kMainWindow)) return;
  (void)app.show_window(kMainWindow);
  app.set_focus(kMainWindow);
}

}  // namespace

std::vector<MenuItem> tray_menu() {
  return {{"show", "Show", true},
          {"hide", "Hide", true},
          {"separator", "", false},
          {"quit", "Quit", true}};
}

void on_window_event(AppHandle& app, shell::WindowEvent& event) {
  using Kind = shell::WindowEvent::Kind;
  switch (event.kind) {
    case Kind::CloseRequested:
      if (event.label == kMainWindow) {
        event.prevent_close = true;
        app.emit_all("window-close-requested", json_null());
      } else if (event.label == kCountdownWindow) {
        event.prevent_close = true;
        app.hide_window(kCountdownWindow);
      }
      break;
    case Kind::Destroyed:
      if (event.label == kMainWindow) {
        console::out("🔄 Window destroyed - performing final cleanup...");
        cleanup::cleanup_on_exit();
        app.request_exit(0);
      }
      break;
    case Kind::Focused:
      if (event.label == kMainWindow) app.emit_all("timer-resync", json_null());
      break;
    case Kind::Unfocused:
      break;
  }
}

Status<> setup_tray(AppHandle& app, std::span<const unsigned char> icon, TrayBuilder& builder) {
  constexpr std::size_t kIconBytes = std::size_t{config::kIconSize} * config::kIconSize * 4;
  if (icon.empty()) {
    console::out("⚠️ No default window icon found, skipping tray setup");
    return ok_unit;
  }
  if (icon.size() != kIconBytes)
    return Err{fmt::format("the window icon has {} bytes, not {}", icon.size(), kIconBytes)};
  if (builder.host() == TrayHost::NoTray) {
    app.set_tray_shown(false);
    console::err(
        "⚠️ No system tray on this desktop (no StatusNotifierWatcher on the session bus, no "
        "X11 "
        "system tray): hiding the main window minimises it instead");
    return ok_unit;
  }
  TrayIconSpec spec;
  spec.rgba = icon;
  spec.width = config::kIconSize;
  spec.height = config::kIconSize;
  spec.tooltip = std::string(kTooltip);
  spec.menu_on_left_click = true;
  spec.menu = tray_menu();
  spec.on_menu_event = [&app](std::string_view id) { on_tray_menu_event(app, id); };
  spec.on_icon_event = [&app](const IconEvent& event) { on_tray_icon_event(app, event); };
  if (auto built = builder.build(std::move(spec)); !built) return built;
  app.set_tray_shown(true);
  console::out("✅ System tray initialized successfully");
  return ok_unit;
}

void on_tray_menu_event(AppHandle& app, std::string_view id) {
  if (id == "show") {
    show_and_focus_main(app);
  } else if (id == "hide") {
    if (app.has_window(kMainWindow)) hide_main_window(app);
  } else if (id == "quit") {
    // Not awaited: the shutdown ends the program.
    rt::spawn(rt::shell(), commands::tray_quit(app));
  }
}

void on_tray_icon_event(AppHandle& app, const IconEvent& event) {
  if (event.kind != IconEvent::Kind::Click || event.button != MouseButton::Left ||
      event.state != ButtonState::Up) {
    return;
  }
  if (!app.has_window(kMainWindow)) return;
  auto visible = app.is_visible(kMainWindow);
  if (visible && *visible) {
    hide_main_window(app);
  } else {
    show_and_focus_main(app);
  }
}

void on_second_instance(AppHandle& app, const std::vector<std::string>&, std::string_view) {
  show_and_focus_main(app);
}

void hide_main_window(AppHandle& app, std::string_view label) { app.hide_window(label); }

}  // namespace vl::tray
