#pragma once

#include <memory>

#include "platform/desktop/displays.h"

namespace vl::platform::desktop {

// Monitors from XRandR (the whole screen when it names none), captured from the root
// window through shared memory where the server offers it, on a connection of its own.
// Captures are serialised on that connection.
class X11DisplaySource final : public DisplaySource {
 public:
  X11DisplaySource();
  ~X11DisplaySource() override;

  Result<std::vector<DisplayInfo>> enumerate() override;
  Result<Unit> capture(const DisplayInfo& display, RgbaImage& out) override;
  using DisplaySource::capture;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::platform::desktop
