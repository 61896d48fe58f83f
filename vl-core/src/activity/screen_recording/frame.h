#pragma once

// One recorded frame: the captured RGBA image as 1280 x 720 planar YUV 4:2:0.

#include <cstdint>
#include <vector>

#include "activity/screen_recording/lanczos.h"
#include "base/result.h"
#include "platform/desktop/displays.h"

namespace vl::activity::screen_recording {

inline constexpr std::uint32_t kFrameWidth = 1280;
inline constexpr std::uint32_t kFrameHeight = 720;

// Y plane of width x height, U and V planes of (width + 1) / 2 x (height + 1) / 2.
struct I420Frame {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> y, u, v;
};

// R, G, B bytes (rows of `stride` bytes) to I420 with the ITU-R BT.601 limited-range
// coefficients (Y 16 to 235, chroma centred on 128); each chroma sample from the average of
// its 2 x 2 block.
void rgb_to_i420(const std::uint8_t* rgb, std::uint32_t stride, std::uint32_t width,
                 std::uint32_t height, I420Frame& out);

// The pixel pipeline of a frame: stretched to 1280 x 720 (Lanczos 3), blurred when asked
// (standard deviation 10), alpha dropped, converted to I420. Buffers are kept between frames.
class FramePipeline {
 public:
  Status<> convert(const platform::desktop::RgbaImage& image, bool blur, I420Frame& out);

  // The two halves on their own (the bench times them apart).
  Status<> scale(const platform::desktop::RgbaImage& image, bool blur);
  void to_i420(I420Frame& out) const;

 private:
  LanczosScaler scaler_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace vl::activity::screen_recording
