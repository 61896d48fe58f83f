#include "commands/status.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "commands/live_policy.h"
#include "json/record.h"
#include "platform/console.h"
#include "state/cells.h"
#include "state/managed_states.h"

namespace vl::commands {
namespace {

struct TrackingStatus {
  bool active = false;
  bool paused = false;
  bool recording = false;
  std::string status;
};

constexpr auto json_fields(json::Tag<TrackingStatus>) {
  using R = TrackingStatus;
  return json::record("TrackingStatus", json::field("active", &R::active),
                      json::field("paused", &R::paused), json::field("recording", &R::recording),
                      json::field("status", &R::status));
}

// Copies the value out of a state, or the text of a lock that cannot be taken.
template <typename State>
auto read_state(State& state) -> Result<std::decay_t<decltype(*state.lock())>> {
  try {
    return *state.lock();
  } catch (const std::system_error& e) {
    return Err{std::string(e.what())};
  }
}

template <typename State, typename Value>
Status<> replace_state(State& state, Value value) {
  try {
    *state.lock() = std::move(value);
    return ok_unit;
  } catch (const std::system_error& e) {
    return Err{std::string(e.what())};
  }
}

// save_project and save_task: "id" and "name", then the injected state.
template <typename State>
Answer save_selection(Call& call, std::string_view what, std::string_view saved) {
  auto id = call.arg<std::uint64_t>("id");
  if (!id) return Err{id.error()};
  auto name = call.arg<std::string>("name");
  if (!name) return Err{name.error()};
  auto state = call.state<State>("state");
  if (!state) return Err{state.error()};
  auto stored = replace_state(**state, std::optional<state::Selection>(
                                           state::Selection{.id = *id, .name = std::move(*name)}));
  if (!stored) return Err{fmt::format("Failed to save {}: {}", what, stored.error())};
  return json_text(std::string(saved));
}

// get_project and get_task: a lock that cannot be taken reads as nothing saved.
template <typename State>
Answer get_selection(Call& call) {
  auto state = call.state<State>("state");
  if (!state) return Err{state.error()};
  auto selection = read_state(**state);
  if (!selection) return json_null();
  return JsonText{state::serialize_selection(*selection)};
}

}  // namespace

Answer get_settings(Call& call) {
  auto state = call.state<state::SettingsState>("state");
  if (!state) return Err{state.error()};
  auto settings = read_state(**state);
  if (!settings) return Err{fmt::format("Failed to get settings: {}", settings.error())};
  return JsonText{state::serialize_tracking_settings(*settings)};
}

Answer save_settings(Call& call) {
  state::TrackingSettings s;
  auto frequency = call.arg<std::uint64_t>("screenshotFrequency");
  if (!frequency) return Err{frequency.error()};
  s.screenshot_frequency = *frequency;
  auto blur = call.arg<bool>("blurScreenshot");
  if (!blur) return Err{blur.error()};
  s.blur_screenshot = *blur;
  auto call_timeout = call.arg<bool>("callTimeout");
  if (!call_timeout) return Err{call_timeout.error()};
  s.call_timeout = *call_timeout;
  auto timeout = call.arg<std::uint64_t>("timeout");
  if (!timeout) return Err{timeout.error()};
  s.timeout = *timeout;
  auto shift = call.arg<std::uint64_t>("shiftLength");
  if (!shift) return Err{shift.error()};
  s.shift_length = *shift;
  auto video = call.arg<bool>("videoRecordingEnabled");
  if (!video) return Err{video.error()};
  s.video_recording_enabled = *video;
  auto org_video = call.arg<bool>("organizationVideoRecordingEnabled");
  if (!org_video) return Err{org_video.error()};
  s.organization_video_recording_enabled = *org_video;
  auto chunk_size = call.arg<std::string>("videoRecordingChunkSize");
  if (!chunk_size) return Err{chunk_size.error()};
  s.video_recording_chunk_size = std::move(*chunk_size);
  auto chunk_minutes = call.arg<std::uint64_t>("videoRecordingChunkMinutes");
  if (!chunk_minutes) return Err{chunk_minutes.error()};
  s.video_recording_chunk_minutes = *chunk_minutes;
  auto state = call.state<state::SettingsState>("state");
  if (!state) return Err{state.error()};

  // A running tracking session follows the new policy at once, even when the state below
  // cannot be written.
  store_live_policy(
      {.screenshot_frequency_minutes = s.screenshot_frequency,
       .blur_screenshots = s.blur_screenshot,
       .recording_allowed = s.video_recording_enabled && s.organization_video_recording_enabled});

  if (auto stored = replace_state(**state, std::move(s)); !stored) {
    console::errf("❌ NATIVE: Failed to save settings: {}", stored.error());
    return Err{fmt::format("Failed to save settings: {}", stored.error())};
  }
  return json_text(std::string("Settings saved successfully"));
}

Answer get_project(Call& call) { return get_selection<state::ProjectState>(call); }

Answer save_project(Call& call) {
  return save_selection<state::ProjectState>(call, "project", "Project saved successfully");
}

Answer get_task(Call& call) { return get_selection<state::TaskState>(call); }

Answer save_task(Call& call) {
  return save_selection<state::TaskState>(call, "task", "Task saved successfully");
}

Answer get_tracking_status(Call&) {
  // Three separate reads: a change in between may show an old and a new flag together.
  const bool active = state::TRACKING_ACTIVE.load();
  const bool paused = state::TRACKING_PAUSED.load();
  const bool recording = state::RECORDING_ACTIVE.load();
  return json_text(TrackingStatus{.active = active,
                                  .paused = paused,
                                  .recording = recording,
                                  .status = !active  ? "stopped"
                                            : paused ? "paused"
                                                     : "active"});
}

Answer get_recording_status(Call&) {
  return json_text(std::string(state::RECORDING_ACTIVE.load() ? "Recording" : "Idle"));
}

Answer is_logged_in(Call&) { return json_text(state::LOGGED_IN->load()); }

Answer set_tracking_state(Call& call) {
  auto tracking = call.arg<bool>("isTracking");
  if (!tracking) return Err{tracking.error()};
  state::TRACKING_REPORTED.exchange(*tracking);
  return json_null();
}

}  // namespace vl::commands
