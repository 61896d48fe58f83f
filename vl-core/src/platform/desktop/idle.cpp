#include "platform/desktop/idle.h"

#include <atomic>

#include "platform/desktop/linux/x11_idle.h"

namespace vl::platform::desktop {

namespace {
std::atomic<IdleSource*> installed_idle{nullptr};
}  // namespace

IdleSource& idle_source() {
  if (IdleSource* s = installed_idle.load(std::memory_order_acquire)) return *s;
  static X11IdleSource x11;
  return x11;
}

void install_idle_source(IdleSource* source) {
  installed_idle.store(source, std::memory_order_release);
}

std::uint64_t system_idle_seconds() { return idle_source().idle_milliseconds().value_or(0) / 1000; }

}  // namespace vl::platform::desktop
