#include "state/tracking_settings.h"

namespace vl::state {

TrackingSettings default_tracking_settings() { return TrackingSettings{}; }

std::string serialize_tracking_settings(const TrackingSettings& settings) {
  return json::write_json(settings);
}

}  // namespace vl::state
