#include "platform/desktop/fake/screen_state.h"

namespace vl::platform::desktop {

FakeScreenStateSource::FakeScreenStateSource() { install_screen_state_source(this); }
FakeScreenStateSource::~FakeScreenStateSource() { install_screen_state_source(nullptr); }

std::optional<bool> FakeScreenStateSource::screen_saver_active() {
  std::lock_guard lock(mu_);
  return saver_;
}

std::optional<bool> FakeScreenStateSource::session_locked() {
  std::lock_guard lock(mu_);
  return session_locked_;
}

void FakeScreenStateSource::set_session_locked(std::optional<bool> locked) {
  std::lock_guard lock(mu_);
  session_locked_ = locked;
}

std::optional<DisplayPower> FakeScreenStateSource::display_power() {
  std::lock_guard lock(mu_);
  ++power_readings_;
  return power_;
}

void FakeScreenStateSource::set_screen_saver(std::optional<bool> active) {
  std::lock_guard lock(mu_);
  saver_ = active;
}

void FakeScreenStateSource::set_display_power(std::optional<DisplayPower> power) {
  std::lock_guard lock(mu_);
  power_ = power;
}

int FakeScreenStateSource::power_readings() const {
  std::lock_guard lock(mu_);
  return power_readings_;
}

}  // namespace vl::platform::desktop
