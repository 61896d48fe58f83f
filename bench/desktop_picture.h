#pragma once

// A desktop-like picture for the image benchmarks: panels of colour with lines of
// text-like marks, so encoders and filters see the kind of detail a real screen has.

#include <cstdint>
#include <random>

#include "platform/desktop/displays.h"

namespace vl::bench {

inline platform::desktop::RgbaImage desktop_picture(std::uint32_t w, std::uint32_t h) {
  platform::desktop::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::mt19937 rng(7);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      const int panel = static_cast<int>((x / 320 + y / 180) % 5);
      const bool mark = y % 18 < 12 && x % 9 < 6 && x % 480 < 400 && rng() % 3 == 0;
      p[0] = mark ? 16 : static_cast<std::uint8_t>(48 + 32 * panel);
      p[1] = mark ? 16 : static_cast<std::uint8_t>(56 + 32 * panel);
      p[2] = mark ? 16 : static_cast<std::uint8_t>(64 + 16 * panel);
      p[3] = 255;
    }
  return img;
}

}  // namespace vl::bench
