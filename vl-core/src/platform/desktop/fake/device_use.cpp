#include "platform/desktop/fake/device_use.h"

namespace vl::platform::desktop {

FakeDeviceUseSource::FakeDeviceUseSource() { install_device_use_source(this); }
FakeDeviceUseSource::~FakeDeviceUseSource() { install_device_use_source(nullptr); }

bool FakeDeviceUseSource::in_use(CaptureDevice device) {
  std::lock_guard lock(mu_);
  if (device == CaptureDevice::Microphone) {
    ++microphone_queries_;
    return microphone_;
  }
  ++webcam_queries_;
  return webcam_;
}

void FakeDeviceUseSource::set(CaptureDevice device, bool in_use) {
  std::lock_guard lock(mu_);
  (device == CaptureDevice::Microphone ? microphone_ : webcam_) = in_use;
}

int FakeDeviceUseSource::queries(CaptureDevice device) const {
  std::lock_guard lock(mu_);
  return device == CaptureDevice::Microphone ? microphone_queries_ : webcam_queries_;
}

}  // namespace vl::platform::desktop
