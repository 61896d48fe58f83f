#include "platform/desktop/fake/displays.h"

#include <fmt/format.h>

namespace vl::platform::desktop {

FakeDisplaySource::FakeDisplaySource() { install_display_source(this); }
FakeDisplaySource::~FakeDisplaySource() { install_display_source(nullptr); }

Result<std::vector<DisplayInfo>> FakeDisplaySource::enumerate() {
  std::lock_guard lock(mu_);
  if (enumerate_error_) return Err{*enumerate_error_};
  std::vector<DisplayInfo> out;
  for (const auto& [d, colour] : displays_) out.push_back(d);
  return out;
}

Result<Unit> FakeDisplaySource::capture(const DisplayInfo& display, RgbaImage& out) {
  std::lock_guard lock(mu_);
  if (auto it = capture_errors_.find(display.id); it != capture_errors_.end())
    return Err{it->second};
  for (const auto& [d, rgba] : displays_) {
    if (d.id != display.id) continue;
    out.width = d.width;
    out.height = d.height;
    out.pixels.resize(static_cast<std::size_t>(d.width) * d.height * 4);
    const std::uint8_t px[4] = {
        static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
        static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba)};
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
      for (int c = 0; c < 4; ++c) out.pixels[i + c] = px[c];
    return ok_unit;
  }
  return Err{fmt::format("no display {}", display.id)};
}

void FakeDisplaySource::add(DisplayInfo display, std::uint32_t rgba) {
  std::lock_guard lock(mu_);
  displays_.emplace_back(std::move(display), rgba);
}

void FakeDisplaySource::fail_capture(std::uint32_t id, std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  if (error)
    capture_errors_[id] = std::move(*error);
  else
    capture_errors_.erase(id);
}

void FakeDisplaySource::fail_enumerate(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  enumerate_error_ = std::move(error);
}

}  // namespace vl::platform::desktop
