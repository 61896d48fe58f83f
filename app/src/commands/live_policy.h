#pragma once

// The policy cells the screenshot and recording threads follow while tracking runs, as the
// settings command writes and reads them.

#include <cstdint>

namespace vl::commands {

struct LivePolicy {
  std::uint64_t screenshot_frequency_minutes = 0;
  bool blur_screenshots = false;
  // Both recording switches are on.
  bool recording_allowed = false;

  friend bool operator==(const LivePolicy&, const LivePolicy&) = default;
};

// Each cell is stored on its own (an atomic exchange), so a reader may see a mix of old and
// new cells while a store runs.
void store_live_policy(const LivePolicy& policy);
LivePolicy load_live_policy();

}  // namespace vl::commands
