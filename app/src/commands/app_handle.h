#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "commands/invocation.h"

namespace vl::commands {

// Window placement in physical (device) pixels.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct MonitorArea {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

// The application as commands see it: its windows by label and the event broadcast.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends an event to every window; callable from any thread.
  virtual void emit_all(std::string_view event, JsonText payload) = 0;
  // Fails when no window has the label, with a text that says so.
  virtual Status<> show_window(std::string_view label) = 0;
  // False when no window has the label.
  virtual bool hide_window(std::string_view label) = 0;
  // Iconifies the window; false when no window has the label.
  virtual bool minimize_window(std::string_view label) = 0;

  // Whether the desktop shows the program's tray icon, through which a hidden main window
  // comes back. Set by the tray's set-up; callable from any thread.
  bool tray_shown() const { return tray_shown_.load(); }
  void set_tray_shown(bool shown) { tray_shown_.store(shown); }
  // Puts the window out of the way: hidden when the tray icon can bring it back, else
  // iconified, so the desktop's window list can. False when no window has the label.
  bool hide_to_tray(std::string_view label) {
    return tray_shown() ? hide_window(label) : minimize_window(label);
  }

  // Gives the window the keyboard focus; false when no window has the label.
  virtual bool set_focus(std::string_view label) = 0;
  // Whether the window is shown; fails when no window has the label.
  virtual Result<bool> is_visible(std::string_view label) = 0;
  // Asks the shell to end the event loop and the program with this exit code; callable from
  // any thread, returns at once.
  virtual void request_exit(int code) = 0;

  // Window placement. Callable from any thread; a call from elsewhere than the main thread
  // waits for the main loop. Operations on a window fail when no window has the label.
  virtual bool has_window(std::string_view label) = 0;
  virtual Status<> set_always_on_top(std::string_view label, bool on_top) = 0;
  // The mouse cursor on the screen.
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // The monitor that contains the point; none when no monitor does.
  virtual Result<std::optional<MonitorArea>> monitor_from_point(PhysicalPosition point) = 0;
  // The window's size with its frame.
  virtual Result<PhysicalSize> outer_size(std::string_view label) = 0;
  // Moves the window's outer top-left corner to the point.
  virtual Status<> set_position(std::string_view label, PhysicalPosition position) = 0;
  // Centres the window on its monitor.
  virtual Status<> center_window(std::string_view label) = 0;

 private:
  std::atomic<bool> tray_shown_{false};
};

}  // namespace vl::commands
