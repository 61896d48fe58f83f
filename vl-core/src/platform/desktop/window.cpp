#include "platform/desktop/window.h"

#include <atomic>

#include "platform/desktop/linux/x11_window.h"

namespace vl::platform::desktop {

namespace {
std::atomic<WindowSource*> installed_window{nullptr};
}  // namespace

WindowSource& window_source() {
  if (WindowSource* s = installed_window.load(std::memory_order_acquire)) return *s;
  static X11WindowSource x11;
  return x11;
}

void install_window_source(WindowSource* source) {
  installed_window.store(source, std::memory_order_release);
}

}  // namespace vl::platform::desktop
