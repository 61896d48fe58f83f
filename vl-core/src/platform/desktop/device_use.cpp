#include "platform/desktop/device_use.h"

#include <fnmatch.h>
#include <glob.h>

#include <atomic>
#include <cctype>
#include <system_error>

namespace vl::platform::desktop {

namespace {
std::atomic<DeviceUseSource*> installed_device_use{nullptr};

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool matches_any(const std::string& target, const std::vector<std::string>& patterns) {
  for (const auto& p : patterns)
    if (fnmatch(p.c_str(), target.c_str(), 0) == 0) return true;
  return false;
}

// Whether a device file of the patterns exists: with none, no process can hold one open.
bool any_device(const std::vector<std::string>& patterns) {
  for (const auto& p : patterns) {
    glob_t found{};
    const int rc = glob(p.c_str(), GLOB_NOSORT, nullptr, &found);
    const bool some = rc == 0 && found.gl_pathc > 0;
    globfree(&found);
    if (some) return true;
  }
  return false;
}
}  // namespace

ProcDeviceUseSource::ProcDeviceUseSource(DeviceUsePatterns patterns,
                                         std::filesystem::path proc_root)
    : patterns_(std::move(patterns)), proc_root_(std::move(proc_root)) {}

bool ProcDeviceUseSource::in_use(CaptureDevice device) {
  return scan(device == CaptureDevice::Microphone, device == CaptureDevice::Webcam);
}

bool ProcDeviceUseSource::any_in_use() { return scan(true, true); }

bool ProcDeviceUseSource::scan(bool microphone, bool webcam) const {
  // Walking every process's descriptors is the costly part: only for a device the machine has.
  microphone = microphone && any_device(patterns_.microphone);
  webcam = webcam && any_device(patterns_.webcam);
  if (!microphone && !webcam) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator procs(proc_root_, ec);
  if (ec) return false;
  for (const auto& proc : procs) {
    if (!all_digits(proc.path().filename().string())) continue;
    std::error_code fd_ec;
    fs::directory_iterator fds(proc.path() / "fd", fd_ec);
    if (fd_ec) continue;  // gone, or another user's
    for (const auto& fd : fds) {
      std::error_code link_ec;
      auto target = fs::read_symlink(fd.path(), link_ec);
      if (link_ec) continue;
      const std::string path = target.string();
      if ((microphone && matches_any(path, patterns_.microphone)) ||
          (webcam && matches_any(path, patterns_.webcam)))
        return true;
    }
  }
  return false;
}

DeviceUseSource& device_use_source() {
  if (DeviceUseSource* s = installed_device_use.load(std::memory_order_acquire)) return *s;
  static ProcDeviceUseSource scan;
  return scan;
}

void install_device_use_source(DeviceUseSource* source) {
  installed_device_use.store(source, std::memory_order_release);
}

bool is_capability_in_use(std::string_view capability) {
  if (capability == "microphone") return device_use_source().in_use(CaptureDevice::Microphone);
  if (capability == "webcam") return device_use_source().in_use(CaptureDevice::Webcam);
  return false;
}

bool is_call_device_in_use() { return device_use_source().any_in_use(); }

}  // namespace vl::platform::desktop
