#pragma once

// Tracking's own process-wide cells. The tracking flags themselves (TRACKING_ACTIVE,
// TRACKING_PAUSED, RECORDING_ACTIVE, RECORDING_PAUSED, APP_EXITING) and the session number
// source TRACKING_START_COUNT live in state/cells.h.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "activity/window/input_hooks.h"
#include "state/cell.h"

namespace vl::tracking {

// Mirrors of the settings that the policy threads read every turn; the tracking start and the
// settings command write them. Minutes between timed screenshots (0: none), whether they are
// blurred, and whether the organisation allows screen recording.
inline constinit std::atomic<std::uint64_t> SCREENSHOT_FREQUENCY_MINUTES{0};
inline constinit std::atomic<bool> BLUR_SCREENSHOTS{false};
inline constinit std::atomic<bool> RECORDING_POLICY_ENABLED{false};

// The number of the tracking session the tracking threads belong to while TRACKING_ACTIVE is
// set; a start stores it before it raises the flag. A thread of an older session that still
// runs sees another number and ends.
inline constinit std::atomic<std::uint32_t> CURRENT_TRACKING_SESSION{0};

// True while tracking session `number` is the running one.
bool is_current_session(std::uint32_t number);

// The one set of input counters of the process: the hooks count into it, the minute tick
// takes and zeroes it.
struct InputCountersCell {
  activity::window::InputCountersPtr counters =
      std::make_shared<activity::window::SharedInputCounters>();
};
inline constinit state::Lazy<InputCountersCell> INPUT_COUNTERS;

// The handle of INPUT_COUNTERS, built on first use.
activity::window::InputCountersPtr input_counters_init();

// The first file of the latest timed screenshot, until the next minute tick takes it.
inline constinit state::Lazy<state::Guarded<std::optional<std::string>>> PENDING_SCREENSHOT_PATH;

// Takes the pending screenshot path, leaving none; none also when its lock cannot be taken.
std::optional<std::string> take_pending_screenshot_path();
// Replaces the pending screenshot path; skipped when its lock cannot be taken.
void set_pending_screenshot_path(std::string path);

}  // namespace vl::tracking
