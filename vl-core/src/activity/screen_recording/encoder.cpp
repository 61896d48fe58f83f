#include "activity/screen_recording/encoder.h"

#include <fmt/format.h>
#include <wels/codec_api.h>

#include <utility>

namespace vl::activity::screen_recording {

namespace {

std::string result_text(int code) {
  switch (code) {
    case cmInitParaError:
      return "invalid encoder parameters";
    case cmMallocMemeError:
      return "out of memory";
    case cmInitExpected:
      return "encoder not initialised";
    case cmUnsupportedData:
      return "unsupported data";
    default:
      return fmt::format("encoder error {}", code);
  }
}

}  // namespace

Result<H264Encoder> H264Encoder::create(std::uint32_t width, std::uint32_t height) {
  ISVCEncoder* raw = nullptr;
  if (WelsCreateSVCEncoder(&raw) != 0 || !raw) return Err{"cannot create an H.264 encoder"};
  H264Encoder encoder(raw, width, height);
  int trace = WELS_LOG_ERROR;  // the library's warnings (skipped frames and such) stay quiet
  raw->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace);

  SEncParamExt p;
  raw->GetDefaultParams(&p);
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = static_cast<int>(width);
  p.iPicHeight = static_cast<int>(height);
  p.iTargetBitrate = 120'000;
  p.iRCMode = RC_QUALITY_MODE;
  p.fMaxFrameRate = 0;
  p.bEnableFrameSkip = true;
  p.bEnableDenoise = false;
  p.iMultipleThreadIdc = 0;
  p.eSpsPpsIdStrategy = CONSTANT_ID;
  p.iSpatialLayerNum = 1;
  p.sSpatialLayers[0].iVideoWidth = static_cast<int>(width);
  p.sSpatialLayers[0].iVideoHeight = static_cast<int>(height);
  p.sSpatialLayers[0].fFrameRate = p.fMaxFrameRate;
  p.sSpatialLayers[0].iSpatialBitrate = p.iTargetBitrate;
  if (int rc = raw->InitializeExt(&p); rc != cmResultSuccess) return Err{result_text(rc)};
  int format = videoFormatI420;
  if (int rc = raw->SetOption(ENCODER_OPTION_DATAFORMAT, &format); rc != cmResultSuccess)
    return Err{result_text(rc)};
  return encoder;
}

H264Encoder::H264Encoder(H264Encoder&& other) noexcept
    : encoder_(std::exchange(other.encoder_, nullptr)),
      width_(other.width_),
      height_(other.height_) {}

H264Encoder& H264Encoder::operator=(H264Encoder&& other) noexcept {
  if (this != &other) {
    this->~H264Encoder();
    encoder_ = std::exchange(other.encoder_, nullptr);
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

H264Encoder::~H264Encoder() {
  if (!encoder_) return;
  encoder_->Uninitialize();
  WelsDestroySVCEncoder(encoder_);
  encoder_ = nullptr;
}

Status<> H264Encoder::encode(const I420Frame& frame, std::vector<std::uint8_t>& out) {
  if (frame.width != width_ || frame.height != height_)
    return Err{fmt::format("frame of {}x{} for an encoder of {}x{}", frame.width, frame.height,
                           width_, height_)};
  SSourcePicture pic{};
  pic.iColorFormat = videoFormatI420;
  pic.iPicWidth = static_cast<int>(frame.width);
  pic.iPicHeight = static_cast<int>(frame.height);
  pic.iStride[0] = static_cast<int>(frame.width);
  pic.iStride[1] = pic.iStride[2] = static_cast<int>((frame.width + 1) / 2);
  // The library takes non-const planes but only reads them.
  pic.pData[0] = const_cast<unsigned char*>(frame.y.data());
  pic.pData[1] = const_cast<unsigned char*>(frame.u.data());
  pic.pData[2] = const_cast<unsigned char*>(frame.v.data());
  pic.uiTimeStamp = 0;
  SFrameBSInfo info{};
  if (int rc = encoder_->EncodeFrame(&pic, &info); rc != cmResultSuccess)
    return Err{result_text(rc)};
  if (info.eFrameType == videoFrameTypeSkip) return ok_unit;
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    std::size_t size = 0;
    for (int n = 0; n < layer.iNalCount; ++n)
      size += static_cast<std::size_t>(layer.pNalLengthInByte[n]);
    out.insert(out.end(), layer.pBsBuf, layer.pBsBuf + size);
  }
  return ok_unit;
}

}  // namespace vl::activity::screen_recording
