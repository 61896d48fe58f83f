#include "state/time_tracking_data.h"

namespace vl::state {

json::Value time_tracking_data_to_value(const TimeTrackingData& data) {
  return json::to_json_value(data);
}

}  // namespace vl::state
