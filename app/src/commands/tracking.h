#pragma once

#include <optional>

#include "commands/mod.h"

namespace vl::commands {

inline constexpr std::string_view kCountdownWindow = "countdown";

// start_countdown: shows the countdown window, centred on the monitor under the cursor, and
// sends it `start-countdown` with "secs", when the settings want it and tracking runs.
Answer start_countdown(Call& call);
// hide_countdown: hides the countdown window; null.
Answer hide_countdown(Call& call);

// Where a window of that size stands centred on the monitor, each half truncated toward zero
// (a window larger than the monitor stands left of or above its origin).
PhysicalPosition centered_on(const MonitorArea& monitor, PhysicalSize window);

// Centres the window on the monitor under the cursor; falls back to the shell's centring
// when the cursor, its monitor or the window's size cannot be had.
void center_countdown_window(AppHandle& app);

}  // namespace vl::commands
