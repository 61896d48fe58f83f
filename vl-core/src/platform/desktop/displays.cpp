#include "platform/desktop/displays.h"

#include <atomic>

#include "platform/desktop/linux/x11_displays.h"

namespace vl::platform::desktop {

namespace {
std::atomic<DisplaySource*> installed_displays{nullptr};
}  // namespace

Result<RgbaImage> DisplaySource::capture(const DisplayInfo& display) {
  RgbaImage image;
  auto done = capture(display, image);
  if (!done) return Err{done.error()};
  return image;
}

DisplaySource& display_source() {
  if (DisplaySource* s = installed_displays.load(std::memory_order_acquire)) return *s;
  static X11DisplaySource x11;
  return x11;
}

void install_display_source(DisplaySource* source) {
  installed_displays.store(source, std::memory_order_release);
}

}  // namespace vl::platform::desktop
