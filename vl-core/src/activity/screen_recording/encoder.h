#pragma once

// H.264 encoding of I420 frames with OpenH264, as a raw Annex B byte stream.

#include <cstdint>
#include <vector>

#include "activity/screen_recording/frame.h"
#include "base/result.h"

class ISVCEncoder;

namespace vl::activity::screen_recording {

class H264Encoder {
 public:
  // An encoder for frames of the size, with the library's defaults for screen recording:
  // 120,000 bit/s target, rate control by quality, frame skipping allowed, denoising off,
  // camera-video real-time usage, the thread count left to the encoder, constant parameter-set
  // ids, I420 input.
  static Result<H264Encoder> create(std::uint32_t width, std::uint32_t height);

  H264Encoder(H264Encoder&& other) noexcept;
  H264Encoder& operator=(H264Encoder&& other) noexcept;
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;
  ~H264Encoder();

  // Encodes one frame (time stamp 0) and appends its bytes, start codes included; a frame the
  // encoder skips appends nothing.
  Status<> encode(const I420Frame& frame, std::vector<std::uint8_t>& out);

 private:
  explicit H264Encoder(ISVCEncoder* encoder, std::uint32_t width, std::uint32_t height)
      : encoder_(encoder), width_(width), height_(height) {}
  ISVCEncoder* encoder_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
};

}  // namespace vl::activity::screen_recording
