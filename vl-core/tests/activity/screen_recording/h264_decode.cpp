#include "h264_decode.h"

#include <wels/codec_api.h>

#include <memory>

namespace vl::activity::screen_recording {

namespace {

struct DecoderFree {
  void operator()(ISVCDecoder* d) const {
    d->Uninitialize();
    WelsDestroyDecoder(d);
  }
};

// Offsets of the start codes (00 00 01, or 00 00 00 01) that open each unit.
std::vector<std::size_t> unit_starts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  return starts;
}

DecodedFrame frame_of(std::uint8_t* planes[3], const SBufferInfo& info) {
  DecodedFrame f;
  f.width = info.UsrData.sSystemBuffer.iWidth;
  f.height = info.UsrData.sSystemBuffer.iHeight;
  const int ys = info.UsrData.sSystemBuffer.iStride[0];
  const int cs = info.UsrData.sSystemBuffer.iStride[1];
  f.y = planes[0][(f.height / 2) * ys + f.width / 2];
  f.u = planes[1][(f.height / 4) * cs + f.width / 4];
  f.v = planes[2][(f.height / 4) * cs + f.width / 4];
  return f;
}

}  // namespace

std::vector<DecodedFrame> decode_h264(std::string_view stream) {
  std::vector<DecodedFrame> frames;
  ISVCDecoder* raw = nullptr;
  if (WelsCreateDecoder(&raw) != 0 || !raw) return frames;
  std::unique_ptr<ISVCDecoder, DecoderFree> decoder(raw);
  SDecodingParam param{};
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (decoder->Initialize(&param) != 0) return frames;
  const auto starts = unit_starts(stream);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
    std::uint8_t* planes[3] = {};
    SBufferInfo info{};
    const auto* unit = reinterpret_cast<const unsigned char*>(stream.data() + starts[k]);
    if (decoder->DecodeFrameNoDelay(unit, static_cast<int>(end - starts[k]), planes, &info) != 0)
      return frames;
    if (info.iBufferStatus == 1) frames.push_back(frame_of(planes, info));
  }
  return frames;
}

}  // namespace vl::activity::screen_recording
