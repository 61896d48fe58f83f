#include "platform/desktop/input.h"

#include <atomic>

#include "platform/desktop/linux/x11_input.h"

namespace vl::platform::desktop {

namespace {
std::atomic<InputSource*> installed_input{nullptr};
}  // namespace

InputSource& input_source() {
  if (InputSource* s = installed_input.load(std::memory_order_acquire)) return *s;
  static X11InputSource x11;
  return x11;
}

void install_input_source(InputSource* source) {
  installed_input.store(source, std::memory_order_release);
}

}  // namespace vl::platform::desktop
