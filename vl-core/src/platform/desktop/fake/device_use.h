#pragma once

#include <mutex>

#include "platform/desktop/device_use.h"

namespace vl::platform::desktop {

// Device use set by the test. While it lives it is the process's device-use source.
class FakeDeviceUseSource final : public DeviceUseSource {
 public:
  FakeDeviceUseSource();
  ~FakeDeviceUseSource() override;
  FakeDeviceUseSource(const FakeDeviceUseSource&) = delete;
  FakeDeviceUseSource& operator=(const FakeDeviceUseSource&) = delete;

  bool in_use(CaptureDevice device) override;
  void set(CaptureDevice device, bool in_use);
  // How often each device was asked.
  int queries(CaptureDevice device) const;

 private:
  mutable std::mutex mu_;
  bool microphone_ = false, webcam_ = false;
  int microphone_queries_ = 0, webcam_queries_ = 0;
};

}  // namespace vl::platform::desktop
