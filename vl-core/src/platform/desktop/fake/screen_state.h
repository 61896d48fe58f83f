#pragma once

#include <mutex>

#include "platform/desktop/screen_state.h"

namespace vl::platform::desktop {

// Screen-saver and power readings set by the test. While it lives it is the process's
// screen-state source.
class FakeScreenStateSource final : public ScreenStateSource {
 public:
  FakeScreenStateSource();
  ~FakeScreenStateSource() override;
  FakeScreenStateSource(const FakeScreenStateSource&) = delete;
  FakeScreenStateSource& operator=(const FakeScreenStateSource&) = delete;

  std::optional<bool> screen_saver_active() override;
  std::optional<bool> session_locked() override;
  std::optional<DisplayPower> display_power() override;

  // Nothing makes the reading fail.
  void set_screen_saver(std::optional<bool> active);
  void set_session_locked(std::optional<bool> locked);
  void set_display_power(std::optional<DisplayPower> power);
  int power_readings() const;

 private:
  mutable std::mutex mu_;
  std::optional<bool> saver_ = false;
  std::optional<bool> session_locked_ = std::nullopt;
  std::optional<DisplayPower> power_ = DisplayPower::On;
  int power_readings_ = 0;
};

}  // namespace vl::platform::desktop
