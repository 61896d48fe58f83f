#pragma once

#include <memory>

#include "platform/desktop/screen_state.h"

namespace vl::platform::desktop {

// The screen saver's state from the MIT-SCREEN-SAVER extension and the monitors' power
// from DPMS, on a connection of its own. A server without DPMS keeps its monitors on.
class X11ScreenStateSource final : public ScreenStateSource {
 public:
  X11ScreenStateSource();
  ~X11ScreenStateSource() override;

  std::optional<bool> screen_saver_active() override;
  std::optional<DisplayPower> display_power() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::platform::desktop
