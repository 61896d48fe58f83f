#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vl::platform::desktop {

using WindowId = std::uint64_t;

// The window the user works in and the process behind it.
class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // The foreground window; nothing when there is none.
  virtual std::optional<WindowId> foreground_window() = 0;
  // Its title as valid UTF-8 (invalid bytes replaced by U+FFFD); empty when it has none or
  // the window is gone.
  virtual std::string window_title(WindowId window) = 0;
  // The id of the process that owns it; nothing when unknown.
  virtual std::optional<std::int64_t> window_process(WindowId window) = 0;
  // The full path of the process's executable; nothing when it cannot be read.
  virtual std::optional<std::string> process_image_path(std::int64_t pid) = 0;
};

// The source the process uses: X11 and /proc unless a test installed another
// (see fake/window.h).
WindowSource& window_source();
void install_window_source(WindowSource* source);  // nullptr restores X11's

}  // namespace vl::platform::desktop
