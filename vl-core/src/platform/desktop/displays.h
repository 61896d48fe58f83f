#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace vl::platform::desktop {

// One display as the enumeration answers it.
struct DisplayInfo {
  std::uint32_t id = 0;  // the enumeration's own number, for messages and metadata
  std::string name;
  std::int32_t x = 0, y = 0;  // position on the desktop
  std::uint32_t width = 0, height = 0;
  bool primary = false;
};

// Pixels as R, G, B, A bytes, rows top to bottom, no padding.
struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// The displays and copies of what they show.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // The displays in the platform's enumeration order.
  virtual Result<std::vector<DisplayInfo>> enumerate() = 0;
  // Copies what the display shows into `out` at its full size, reusing its buffer.
  virtual Result<Unit> capture(const DisplayInfo& display, RgbaImage& out) = 0;

  Result<RgbaImage> capture(const DisplayInfo& display);
};

// The source the process uses: the X server's unless a test installed another
// (see fake/displays.h).
DisplaySource& display_source();
void install_display_source(DisplaySource* source);  // nullptr restores the X server's

}  // namespace vl::platform::desktop
