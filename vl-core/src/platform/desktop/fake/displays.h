#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "platform/desktop/displays.h"

namespace vl::platform::desktop {

// Displays set by the test, each captured as a solid colour or failing. While it lives it
// is the process's display source.
class FakeDisplaySource final : public DisplaySource {
 public:
  FakeDisplaySource();
  ~FakeDisplaySource() override;
  FakeDisplaySource(const FakeDisplaySource&) = delete;
  FakeDisplaySource& operator=(const FakeDisplaySource&) = delete;

  Result<std::vector<DisplayInfo>> enumerate() override;
  Result<Unit> capture(const DisplayInfo& display, RgbaImage& out) override;
  using DisplaySource::capture;

  // Adds a display whose captures are filled with the colour (R, G, B, A bytes).
  void add(DisplayInfo display, std::uint32_t rgba = 0xFF000000);
  // Captures of the display with this id fail with the error (nothing: succeed again).
  void fail_capture(std::uint32_t id, std::optional<std::string> error);
  // The enumeration fails with the error (nothing: succeeds again).
  void fail_enumerate(std::optional<std::string> error);

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<DisplayInfo, std::uint32_t>> displays_;
  std::map<std::uint32_t, std::string> capture_errors_;
  std::optional<std::string> enumerate_error_;
};

}  // namespace vl::platform::desktop
