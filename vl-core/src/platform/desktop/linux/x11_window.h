#pragma once

#include <filesystem>
#include <memory>

#include "platform/desktop/window.h"

namespace vl::platform::desktop {

// The window manager's active window (input focus when it names none), its title, its
// _NET_WM_PID, and the executable from /proc, on a connection of its own.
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
