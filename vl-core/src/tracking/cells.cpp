#include "tracking/cells.h"

#include <system_error>

#include "state/cells.h"

namespace vl::tracking {

bool is_current_session(std::uint32_t number) {
  return state::TRACKING_ACTIVE.load() && CURRENT_TRACKING_SESSION.load() == number;
}

activity::window::InputCountersPtr input_counters_init() { return INPUT_COUNTERS->counters; }

std::optional<std::string> take_pending_screenshot_path() {
  try {
    auto path = PENDING_SCREENSHOT_PATH->lock();
    return std::exchange(*path, std::nullopt);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void set_pending_screenshot_path(std::string path) {
  try {
    *PENDING_SCREENSHOT_PATH->lock() = std::move(path);
  } catch (const std::system_error&) {
  }
}

}  // namespace vl::tracking
