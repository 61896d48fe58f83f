#include "commands/live_policy.h"

#include <atomic>

namespace vl::commands {
namespace {

// Until the tracking threads' own cells exist, the settings command keeps them here.
constinit std::atomic<std::uint64_t> screenshot_frequency_minutes{0};
constinit std::atomic<bool> blur_screenshots{false};
constinit std::atomic<bool> recording_allowed{false};

}  // namespace

void store_live_policy(const LivePolicy& policy) {
  recording_allowed.exchange(policy.recording_allowed);
  screenshot_frequency_minutes.exchange(policy.screenshot_frequency_minutes);
  blur_screenshots.exchange(policy.blur_screenshots);
}

LivePolicy load_live_policy() {
  return {.screenshot_frequency_minutes = screenshot_frequency_minutes.load(),
          .blur_screenshots = blur_screenshots.load(),
          .recording_allowed = recording_allowed.load()};
}

}  // namespace vl::commands
