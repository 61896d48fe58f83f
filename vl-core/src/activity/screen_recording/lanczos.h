#pragma once

// Stretching RGBA images to a fixed size with a Lanczos filter of 3 lobes, in two separable
// passes of 14-bit fixed-point weights (vertical first, over whole rows, then horizontal).
// Edges repeat their outermost pixel. The weights are worked out once per pair of sizes.

#include <cstdint>
#include <vector>

#include "platform/desktop/displays.h"

namespace vl::activity::screen_recording {

class LanczosScaler {
 public:
  // Writes the R, G, B bytes of the image stretched to width x height (aspect ratio not
  // kept) to `rgb`. The image holds all its pixels and neither size is 0.
  void scale_to_rgb(const platform::desktop::RgbaImage& image, std::uint32_t width,
                    std::uint32_t height, std::vector<std::uint8_t>& rgb);

  // The taps of one output sample: `count` weights from input index `start`.
  struct Taps {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    std::uint32_t first_weight = 0;  // index into the weights
  };
  struct Axis {
    std::uint32_t in = 0, out = 0;
    std::vector<Taps> taps;
    std::vector<std::int16_t> weights;  // each output's weights add up to 1 << 14
  };
  // With `pairs`, every output gets an even number of taps (a last one of weight 0, which
  // may lie one sample past the end).
  static Axis make_axis(std::uint32_t in, std::uint32_t out, bool pairs);

 private:
  Axis rows_, columns_;
  std::vector<std::int32_t> sums_;
  std::vector<std::uint8_t> between_;  // the vertical pass's output, RGBA rows
};

}  // namespace vl::activity::screen_recording
