#pragma once

// The tracking settings the page saves (the content of the settings state).

#include <cstdint>
#include <string>

#include "json/record.h"

namespace vl::state {

// Default values are the settings answered while none have been saved.
struct TrackingSettings {
  std::uint64_t screenshot_frequency = 0;
  bool blur_screenshot = false;
  bool call_timeout = false;
  std::uint64_t timeout = 0;
  std::uint64_t shift_length = 480;
  bool video_recording_enabled = false;
  bool organization_video_recording_enabled = false;
  std::string video_recording_chunk_size = "FIVE_MIN";
  std::uint64_t video_recording_chunk_minutes = 5;

  friend bool operator==(const TrackingSettings&, const TrackingSettings&) = default;
};

constexpr auto json_fields(json::Tag<TrackingSettings>) {
  using R = TrackingSettings;
  using json::field;
  return json::record(
      "TrackingSettings", field("screenshot_frequency", &R::screenshot_frequency),
      field("blur_screenshot", &R::blur_screenshot), field("call_timeout", &R::call_timeout),
      field("timeout", &R::timeout), field("shift_length", &R::shift_length),
      field("video_recording_enabled", &R::video_recording_enabled),
      field("organization_video_recording_enabled", &R::organization_video_recording_enabled),
      field("video_recording_chunk_size", &R::video_recording_chunk_size),
      field("video_recording_chunk_minutes", &R::video_recording_chunk_minutes));
}

TrackingSettings default_tracking_settings();

std::string serialize_tracking_settings(const TrackingSettings& settings);

}  // namespace vl::state
