#pragma once

#include <filesystem>
#include <memory>

#include "platform/desktop/window.h"

namespace vl::platform::desktop {

// The window manager's active window (without a manager, the managed client holding the
// input focus), its title, the process behind it (_NET_WM_PID, else the X server's own
// record of the client that made the window), and the executable from /proc, on a
// connection of its own.
class X11WindowSource final : public WindowSource {
 public:
  explicit X11WindowSource(std::filesystem::path proc_root = "/proc");
  ~X11WindowSource() override;

  std::optional<WindowId> foreground_window() override;
  std::string window_title(WindowId window) override;
  std::optional<std::int64_t> window_process(WindowId window) override;
  std::optional<std::string> process_image_path(std::int64_t pid) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::platform::desktop
