#pragma once

// Decodes a raw H.264 Annex B stream with OpenH264's own decoder.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vl::activity::screen_recording {

struct DecodedFrame {
  int width = 0, height = 0;
  int y = 0, u = 0, v = 0;  // the samples at the frame's centre
};

// Every frame the stream yields, in order; stops at the first undecodable unit.
std::vector<DecodedFrame> decode_h264(std::string_view stream);

}  // namespace vl::activity::screen_recording
