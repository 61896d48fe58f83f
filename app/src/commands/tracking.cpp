#include "commands/tracking.h"

#include <fmt/format.h>

#include <system_error>

#include "platform/console.h"
#include "state/cells.h"
#include "state/managed_states.h"

namespace vl::commands {

PhysicalPosition centered_on(const MonitorArea& monitor, PhysicalSize window) {
  auto half = [](std::int64_t origin, std::uint32_t room, std::uint32_t size) {
    return static_cast<std::int32_t>(origin + (static_cast<std::int64_t>(room) - size) / 2);
  };
  return {half(monitor.position.x, monitor.size.width, window.width),
          half(monitor.position.y, monitor.size.height, window.height)};
}

void center_countdown_window(AppHandle& app) {
  auto place = [&]() -> bool {
    auto cursor = app.cursor_position();
    if (!cursor) return false;
    auto monitor = app.monitor_from_point(*cursor);
    if (!monitor || !*monitor) return false;
    auto size = app.outer_size(kCountdownWindow);
    if (!size) return false;
    // A failed move is ignored like every other window error here.
    (void)app.set_position(kCountdownWindow, centered_on(**monitor, *size));
    return true;
  };
  if (!place()) (void)app.center_window(kCountdownWindow);
}

Answer start_countdown(Call& call) {
  auto secs = call.arg<std::uint64_t>("secs");
  if (!secs) return Err{secs.error()};
  auto settings = call.state<state::SettingsState>("settingsState");
  if (!settings) return Err{settings.error()};

  bool wanted = false;
  try {
    wanted = (*settings)->lock()->call_timeout;
  } catch (const std::system_error& e) {
    return Err{fmt::format("Lock error: {}", e.what())};
  }
  if (!wanted) {
    console::out("⏭️ Countdown skipped — callTimeout is disabled");
    return json_text(std::string("Countdown disabled"));
  }
  if (!state::TRACKING_ACTIVE.load()) {
    console::out("⏭️ Countdown skipped — tracking not active");
    return json_text(std::string("Countdown skipped: not tracking"));
  }
  if (state::TRACKING_PAUSED.load()) {
    console::out("⏭️ Countdown skipped — break in progress");
    return json_text(std::string("Countdown skipped: on break"));
  }

  AppHandle& app = call.app();
  if (!app.has_window(kCountdownWindow)) return Err{std::string("Countdown window not found")};
  (void)app.set_always_on_top(kCountdownWindow, true);
  center_countdown_window(app);
  app.show_window(kCountdownWindow);
  app.emit_all("start-countdown", json_text(*secs));
  return json_text(std::string("Countdown started"));
}

Answer hide_countdown(Call& call) {
  AppHandle& app = call.app();
  if (!app.has_window(kCountdownWindow)) return Err{std::string("Countdown window not found")};
  app.hide_window(kCountdownWindow);
  return json_null();
}

}  // namespace vl::commands
