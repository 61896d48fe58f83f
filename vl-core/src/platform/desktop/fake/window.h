#pragma once

#include <map>
#include <mutex>

#include "platform/desktop/window.h"

namespace vl::platform::desktop {

// Windows and processes set by the test. While it lives it is the process's window source.
class FakeWindowSource final : public WindowSource {
 public:
  struct Window {
    std::string title;
    std::optional<std::int64_t> pid;
  };

  FakeWindowSource();
  ~FakeWindowSource() override;
  FakeWindowSource(const FakeWindowSource&) = delete;
  FakeWindowSource& operator=(const FakeWindowSource&) = delete;

  std::optional<WindowId> foreground_window() override;
  std::string window_title(WindowId window) override;
  std::optional<std::int64_t> window_process(WindowId window) override;
  std::optional<std::string> process_image_path(std::int64_t pid) override;

  // Adds or replaces a window; it becomes the foreground one.
  void show(WindowId id, Window window);
  // No foreground window.
  void clear_foreground();
  void set_process(std::int64_t pid, std::optional<std::string> image_path);

 private:
  std::mutex mu_;
  std::optional<WindowId> foreground_;
  std::map<WindowId, Window> windows_;
  std::map<std::int64_t, std::optional<std::string>> processes_;
};

}  // namespace vl::platform::desktop
