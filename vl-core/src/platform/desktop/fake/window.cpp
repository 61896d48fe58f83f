#include "platform/desktop/fake/window.h"

namespace vl::platform::desktop {

FakeWindowSource::FakeWindowSource() { install_window_source(this); }
FakeWindowSource::~FakeWindowSource() { install_window_source(nullptr); }

std::optional<WindowId> FakeWindowSource::foreground_window() {
  std::lock_guard lock(mu_);
  return foreground_;
}

std::string FakeWindowSource::window_title(WindowId window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  return it == windows_.end() ? std::string() : it->second.title;
}

std::optional<std::int64_t> FakeWindowSource::window_process(WindowId window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  return it == windows_.end() ? std::nullopt : it->second.pid;
}

std::optional<std::string> FakeWindowSource::process_image_path(std::int64_t pid) {
  std::lock_guard lock(mu_);
  auto it = processes_.find(pid);
  return it == processes_.end() ? std::nullopt : it->second;
}

void FakeWindowSource::show(WindowId id, Window window) {
  std::lock_guard lock(mu_);
  windows_[id] = std::move(window);
  foreground_ = id;
}

void FakeWindowSource::clear_foreground() {
  std::lock_guard lock(mu_);
  foreground_.reset();
}

void FakeWindowSource::set_process(std::int64_t pid, std::optional<std::string> image_path) {
  std::lock_guard lock(mu_);
  processes_[pid] = std::move(image_path);
}

}  // namespace vl::platform::desktop
