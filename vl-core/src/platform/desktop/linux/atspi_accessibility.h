#pragma once

#include "platform/desktop/accessibility.h"

namespace vl::platform::desktop {

// Accessibility trees over AT-SPI2's D-Bus protocol: a window's tree is the top-level element
// of the application whose process owns the window (the active one, else the one titled as
// the window, else the first). Browsers show their address bar there as an entry. The
// requests go over a connection to the accessibility bus of this source's own, so the
// toolkit's accessibility bridge, which shares the process, keeps its connection and loop to
// itself. Every request waits for its answer on the calling thread, with a time limit.
// Without a session bus, or when the accessibility bus cannot be reached, every read gives
// nothing.
class AtspiAccessibilitySource final : public AccessibilitySource {
 public:
  void prepare_window(WindowId window) override;
  std::unique_ptr<AccessibleElement> window_root(WindowId window) override;
  std::unique_ptr<AccessibleElement> focused_element() override;
};

}  // namespace vl::platform::desktop
