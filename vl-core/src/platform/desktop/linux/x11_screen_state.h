#pragma once

#include <memory>

#include "platform/desktop/linux/login_session.h"
#include "platform/desktop/screen_state.h"

namespace vl::platform::desktop {

// The screen saver's state from the MIT-SCREEN-SAVER extension and the monitors' power
// from DPMS, on a connection of its own (a server without DPMS keeps its monitors on); the
// session's lock from the login manager.
class X11ScreenStateSource final : public ScreenStateSource {
 public:
  X11ScreenStateSource();
  explicit X11ScreenStateSource(LoginSessionProbe::Settings login);
  ~X11ScreenStateSource() override;

  std::optional<bool> screen_saver_active() override;
  std::optional<bool> session_locked() override;
  std::optional<DisplayPower> display_power() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::platform::desktop
