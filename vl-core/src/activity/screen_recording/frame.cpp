#include "activity/screen_recording/frame.h"

#include <libyuv/convert.h>

#include "activity/screenshot/image.h"

namespace vl::activity::screen_recording {

void rgb_to_i420(const std::uint8_t* rgb, std::uint32_t stride, std::uint32_t width,
                 std::uint32_t height, I420Frame& out) {
  const std::uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  out.width = width;
  out.height = height;
  out.y.resize(static_cast<std::size_t>(width) * height);
  out.u.resize(static_cast<std::size_t>(cw) * ch);
  out.v.resize(static_cast<std::size_t>(cw) * ch);
  // The library's "RAW" is R, G, B in memory order; its RGB-to-YUV is BT.601 limited range
  // from 2 x 2 averaged pixels.
  libyuv::RAWToI420(rgb, static_cast<int>(stride), out.y.data(), static_cast<int>(width),
                    out.u.data(), static_cast<int>(cw), out.v.data(), static_cast<int>(cw),
                    static_cast<int>(width), static_cast<int>(height));
}

Status<> FramePipeline::scale(const platform::desktop::RgbaImage& image, bool blur) {
  if (!screenshot::has_all_pixels(image)) return Err{"image buffer shorter than its size"};
  if (image.width == 0 || image.height == 0) return Err{"empty image"};
  scaler_.scale_to_rgb(image, kFrameWidth, kFrameHeight, rgb_);
  if (!blur) return ok_unit;
  return screenshot::gaussian_blur(rgb_.data(), kFrameWidth, kFrameHeight, 3,
                                   screenshot::kBlurSigma);
}

void FramePipeline::to_i420(I420Frame& out) const {
  rgb_to_i420(rgb_.data(), kFrameWidth * 3, kFrameWidth, kFrameHeight, out);
}

Status<> FramePipeline::convert(const platform::desktop::RgbaImage& image, bool blur,
                                I420Frame& out) {
  if (auto scaled = scale(image, blur); !scaled) return scaled;
  to_i420(out);
  return ok_unit;
}

}  // namespace vl::activity::screen_recording
