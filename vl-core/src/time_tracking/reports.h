#pragma once

// Tracked seconds per project and task, read from TIME_TRACKING_DATA: for today, for a range
// of days and since the process started.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/record.h"
#include "json/value.h"

namespace vl::time_tracking {

struct TaskTime {
  std::uint64_t task_id = 0;
  std::uint64_t seconds = 0;
};

struct ProjectToday {
  std::uint64_t project_id = 0;
  std::uint64_t total_seconds = 0;  // every task of the project, task 0 included
  std::vector<TaskTime> tasks{};    // task 0 left out
};

struct TodayBreakdown {
  std::string date{};
  std::uint64_t total_seconds = 0;
  std::vector<ProjectToday> projects{};
};

struct TimeRange {
  std::string start_date{};
  std::string end_date{};
  std::uint64_t total_seconds = 0;
  // day text -> project id text -> task id text -> seconds, keys in byte order
  json::Value daily_breakdown = json::Value::Object{};
};

struct ProjectStats {
  std::uint64_t project_id = 0;
  std::uint64_t total_seconds = 0;
  json::Value task_breakdown{};  // task id text -> seconds, or null
};

struct AllTimeStats {
  std::uint64_t grand_total_seconds = 0;
  std::vector<ProjectStats> projects{};
};

constexpr auto json_fields(json::Tag<TaskTime>) {
  using R = TaskTime;
  return json::record("TaskTime", json::field("task_id", &R::task_id),
                      json::field("seconds", &R::seconds));
}
constexpr auto json_fields(json::Tag<ProjectToday>) {
  using R = ProjectToday;
  return json::record("ProjectToday", json::field("project_id", &R::project_id),
                      json::field("total_seconds", &R::total_seconds),
                      json::field("tasks", &R::tasks));
}
constexpr auto json_fields(json::Tag<TodayBreakdown>) {
  using R = TodayBreakdown;
  return json::record("TodayBreakdown", json::field("date", &R::date),
                      json::field("total_seconds", &R::total_seconds),
                      json::field("projects", &R::projects));
}
constexpr auto json_fields(json::Tag<TimeRange>) {
  using R = TimeRange;
  return json::record("TimeRange", json::field("start_date", &R::start_date),
                      json::field("end_date", &R::end_date),
                      json::field("total_seconds", &R::total_seconds),
                      json::field("daily_breakdown", &R::daily_breakdown));
}
constexpr auto json_fields(json::Tag<ProjectStats>) {
  using R = ProjectStats;
  return json::record("ProjectStats", json::field("project_id", &R::project_id),
                      json::field("total_seconds", &R::total_seconds),
                      json::field("task_breakdown", &R::task_breakdown));
}
constexpr auto json_fields(json::Tag<AllTimeStats>) {
  using R = AllTimeStats;
  return json::record("AllTimeStats", json::field("grand_total_seconds", &R::grand_total_seconds),
                      json::field("projects", &R::projects));
}

// A calendar date written "%Y-%m-%d", the whole text and nothing else; the error says why not.
Result<std::chrono::year_month_day> parse_day(std::string_view text);

// The seconds of one task of one project today; 0 when any level is absent.
std::uint64_t get_task_time_today(std::uint64_t project_id, std::uint64_t task_id);
// The seconds of all tasks of the project today.
std::uint64_t get_project_time_today(std::uint64_t project_id);
// Today's projects and tasks; the total is DAILY_TOTAL_SECONDS when today has an entry.
TodayBreakdown get_today_time_breakdown();
// The days from start to end, both included; errors "Invalid start date: ...", "Invalid end
// date: ..." (the start is checked first) and "Failed to access time tracking data".
Result<TimeRange> get_time_tracking_range(std::string_view start_date, std::string_view end_date);
// Every project's seconds since the start, with its tasks.
AllTimeStats get_all_time_stats();

}  // namespace vl::time_tracking
