#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl::platform::desktop {

enum class CaptureDevice { Microphone, Webcam };

// Whether some program uses the microphone or the webcam right now.
class DeviceUseSource {
 public:
  virtual ~DeviceUseSource() = default;
  // False also when it cannot be told.
  virtual bool in_use(CaptureDevice device) = 0;
  // Whether either device is in use, the microphone asked first. A source that can tell both
  // in one look overrides it.
  virtual bool any_in_use() {
    return in_use(CaptureDevice::Microphone) || in_use(CaptureDevice::Webcam);
  }
};

// Which open files count as each device: shell patterns matched against the targets of
// processes' open file descriptors.
struct DeviceUsePatterns {
  std::vector<std::string> microphone{"/dev/snd/pcmC*D*c"};
  std::vector<std::string> webcam{"/dev/video*"};
};

// Scans /proc/*/fd for a descriptor open on a device of the patterns; `any_in_use` looks for
// both devices in one scan. A device no file of whose patterns exists is not looked for.
// Processes whose descriptors cannot be read (other users') are passed over.
class ProcDeviceUseSource final : public DeviceUseSource {
 public:
  explicit ProcDeviceUseSource(DeviceUsePatterns patterns = {},
                               std::filesystem::path proc_root = "/proc");
  bool in_use(CaptureDevice device) override;
  bool any_in_use() override;

 private:
  bool scan(bool microphone, bool webcam) const;

  DeviceUsePatterns patterns_;
  std::filesystem::path proc_root_;
};

// The source the process uses: the /proc scan unless a test installed another
// (see fake/device_use.h).
DeviceUseSource& device_use_source();
void install_device_use_source(DeviceUseSource* source);  // nullptr restores the scan

// By the names "microphone" and "webcam"; any other name is not in use.
bool is_capability_in_use(std::string_view capability);
// Whether the microphone or the webcam is in use: what tells a call.
bool is_call_device_in_use();

}  // namespace vl::platform::desktop
