#pragma once

// Tracked seconds by day, project and task.

#include <cstdint>
#include <map>
#include <string>

#include "json/record.h"
#include "json/value.h"

namespace vl::state {

using TaskSeconds = std::map<std::uint64_t, std::uint64_t>;  // task id -> seconds

struct TimeTrackingData {
  // day ("%Y-%m-%d") -> project id -> task id -> seconds
  std::map<std::string, std::map<std::uint64_t, TaskSeconds>> daily_project_task_times;
  std::map<std::uint64_t, std::uint64_t> total_project_times;  // project id -> seconds
  std::map<std::uint64_t, TaskSeconds> total_task_times;       // project id -> task id -> seconds

  friend bool operator==(const TimeTrackingData&, const TimeTrackingData&) = default;
};

constexpr auto json_fields(json::Tag<TimeTrackingData>) {
  using R = TimeTrackingData;
  using json::field;
  return json::record("TimeTrackingData",
                      field("daily_project_task_times", &R::daily_project_task_times),
                      field("total_project_times", &R::total_project_times),
                      field("total_task_times", &R::total_task_times));
}

// As a generic value: ids become decimal text keys, so every object lists its keys in byte
// order once written ("10" before "9").
json::Value time_tracking_data_to_value(const TimeTrackingData& data);

}  // namespace vl::state
