#include "platform/desktop/fake/idle.h"

namespace vl::platform::desktop {

FakeIdleSource::FakeIdleSource(std::optional<std::uint64_t> idle_ms) : idle_ms_(idle_ms) {
  install_idle_source(this);
}

FakeIdleSource::~FakeIdleSource() { install_idle_source(nullptr); }

std::optional<std::uint64_t> FakeIdleSource::idle_milliseconds() {
  std::lock_guard lock(mu_);
  return idle_ms_;
}

void FakeIdleSource::set(std::optional<std::uint64_t> idle_ms) {
  std::lock_guard lock(mu_);
  idle_ms_ = idle_ms;
}

}  // namespace vl::platform::desktop
