#include "commands/live_policy.h"

#include "tracking/cells.h"

namespace vl::commands {

void store_live_policy(const LivePolicy& policy) {
  tracking::RECORDING_POLICY_ENABLED.exchange(policy.recording_allowed);
  tracking::SCREENSHOT_FREQUENCY_MINUTES.exchange(policy.screenshot_frequency_minutes);
  tracking::BLUR_SCREENSHOTS.exchange(policy.blur_screenshots);
}

LivePolicy load_live_policy() {
  return {.screenshot_frequency_minutes = tracking::SCREENSHOT_FREQUENCY_MINUTES.load(),
          .blur_screenshots = tracking::BLUR_SCREENSHOTS.load(),
          .recording_allowed = tracking::RECORDING_POLICY_ENABLED.load()};
}

}  // namespace vl::commands
