#pragma once

#include <memory>

#include "platform/desktop/displays.h"

namespace vl::platform::desktop {

// Monitors from XRandR (the whole screen when it names none), captured from the root
// window on a connection of its own: a stream of captures (a recording) through shared
// memory where the server offers it, a lone one (a screenshot) through the connection, so
// nothing stays between screenshots. Captures are serialised on that connection.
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
