#pragma once

// The three forms of one logged activity interval: the record the logger makes and parks as
// JSON, the row read back from activity_intervals, and the upload form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/record.h"
#include "json/value.h"

namespace vl::db {

struct ActivityInterval {
  std::string id;
  std::string session_id;
  std::optional<std::string> user_id;
  std::string device_id;
  std::uint64_t timestamp = 0;
  std::string local_timestamp;
  std::string utc_timestamp;
  std::string timezone;
  std::string application_name;
  std::string window_title;
  std::optional<std::string> page_title;
  std::optional<std::string> url;
  std::optional<std::string> domain;
  std::optional<std::string> url_path;
  std::string activity_type;
  std::string category;
  std::uint64_t interval_duration = 0;
  std::uint64_t active_duration = 0;
  std::uint64_t idle_duration = 0;
  std::uint32_t keystrokes = 0;
  std::uint32_t mouse_clicks = 0;
  std::uint32_t mouse_moves = 0;
  std::uint32_t window_switches = 0;
  double focus_score = 0;
  double productivity_score = 0;
  double distraction_level = 0;
  std::optional<std::uint64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::uint64_t> task_id;
  std::optional<std::string> task_name;
  std::optional<std::string> screenshot_path;
  std::vector<std::string> unusual_patterns;
  std::vector<std::string> tags;
  std::optional<std::string> notes;
  bool synced_to_server = false;
  std::uint32_t sync_attempts = 0;
  std::optional<std::uint64_t> last_sync_attempt;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;
  bool recovered = false;

  friend bool operator==(const ActivityInterval&, const ActivityInterval&) = default;
};

constexpr auto json_fields(json::Tag<ActivityInterval>) {
  using R = ActivityInterval;
  using json::field;
  return json::record(
      "ActivityInterval", field("id", &R::id), field("session_id", &R::session_id),
      field("user_id", &R::user_id), field("device_id", &R::device_id),
      field("timestamp", &R::timestamp), field("local_timestamp", &R::local_timestamp),
      field("utc_timestamp", &R::utc_timestamp), field("timezone", &R::timezone),
      field("application_name", &R::application_name), field("window_title", &R::window_title),
      field("page_title", &R::page_title), field("url", &R::url), field("domain", &R::domain),
      field("url_path", &R::url_path), field("activity_type", &R::activity_type),
      field("category", &R::category), field("interval_duration", &R::interval_duration),
      field("active_duration", &R::active_duration), field("idle_duration", &R::idle_duration),
      field("keystrokes", &R::keystrokes), field("mouse_clicks", &R::mouse_clicks),
      field("mouse_moves", &R::mouse_moves), field("window_switches", &R::window_switches),
      field("focus_score", &R::focus_score), field("productivity_score", &R::productivity_score),
      field("distraction_level", &R::distraction_level), field("project_id", &R::project_id),
      field("project_name", &R::project_name), field("task_id", &R::task_id),
      field("task_name", &R::task_name), field("screenshot_path", &R::screenshot_path),
      field("unusual_patterns", &R::unusual_patterns), field("tags", &R::tags),
      field("notes", &R::notes), field("synced_to_server", &R::synced_to_server),
      field("sync_attempts", &R::sync_attempts), field("last_sync_attempt", &R::last_sync_attempt),
      field("created_at", &R::created_at), field("updated_at", &R::updated_at),
      field("recovered", &R::recovered).fallback(false));
}

// One row of activity_intervals, every column taken as stored (read with json::read_row).
struct ActivityIntervalRow {
  std::string id;
  std::string session_id;
  std::string user_id;
  std::string org_id;
  std::string device_id;
  std::int64_t timestamp = 0;
  std::string local_timestamp;
  std::string utc_timestamp;
  std::string timezone;
  std::string application_name;
  std::string window_title;
  std::optional<std::string> page_title;
  std::optional<std::string> url;
  std::optional<std::string> domain;
  std::optional<std::string> url_path;
  std::string activity_type;
  std::string category;
  std::int64_t interval_duration = 0;
  std::int64_t active_duration = 0;
  std::int64_t idle_duration = 0;
  std::int64_t keystrokes = 0;
  std::int64_t mouse_clicks = 0;
  std::int64_t mouse_moves = 0;
  std::int64_t window_switches = 0;
  double focus_score = 0;
  double productivity_score = 0;
  double distraction_level = 0;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> task_id;
  std::optional<std::string> task_name;
  std::optional<std::string> screenshot_path;
  std::string unusual_patterns;  // JSON array text
  std::string tags;              // JSON array text
  std::optional<std::string> notes;
  std::int64_t synced_to_server = 0;
  std::int64_t sync_attempts = 0;
  std::optional<std::int64_t> last_sync_attempt;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;

  friend bool operator==(const ActivityIntervalRow&, const ActivityIntervalRow&) = default;
};

constexpr auto json_fields(json::Tag<ActivityIntervalRow>) {
  using R = ActivityIntervalRow;
  using json::field;
  return json::record(
      "ActivityIntervalRow", field("id", &R::id), field("session_id", &R::session_id),
      field("user_id", &R::user_id), field("org_id", &R::org_id), field("device_id", &R::device_id),
      field("timestamp", &R::timestamp), field("local_timestamp", &R::local_timestamp),
      field("utc_timestamp", &R::utc_timestamp), field("timezone", &R::timezone),
      field("application_name", &R::application_name), field("window_title", &R::window_title),
      field("page_title", &R::page_title), field("url", &R::url), field("domain", &R::domain),
      field("url_path", &R::url_path), field("activity_type", &R::activity_type),
      field("category", &R::category), field("interval_duration", &R::interval_duration),
      field("active_duration", &R::active_duration), field("idle_duration", &R::idle_duration),
      field("keystrokes", &R::keystrokes), field("mouse_clicks", &R::mouse_clicks),
      field("mouse_moves", &R::mouse_moves), field("window_switches", &R::window_switches),
      field("focus_score", &R::focus_score), field("productivity_score", &R::productivity_score),
      field("distraction_level", &R::distraction_level), field("project_id", &R::project_id),
      field("project_name", &R::project_name), field("task_id", &R::task_id),
      field("task_name", &R::task_name), field("screenshot_path", &R::screenshot_path),
      field("unusual_patterns", &R::unusual_patterns), field("tags", &R::tags),
      field("notes", &R::notes), field("synced_to_server", &R::synced_to_server),
      field("sync_attempts", &R::sync_attempts), field("last_sync_attempt", &R::last_sync_attempt),
      field("created_at", &R::created_at), field("updated_at", &R::updated_at));
}

// The upload form: the interval without its sync bookkeeping. Also the argument `interval`
// of store_activity_data.
struct ActivityIntervalData {
  std::string id;
  std::string session_id;
  std::optional<std::int64_t> user_id;
  std::string device_id;
  std::int64_t timestamp = 0;
  std::string local_timestamp;
  std::string utc_timestamp;
  std::string timezone;
  std::string application_name;
  std::string window_title;
  std::optional<std::string> page_title;
  std::optional<std::string> url;
  std::optional<std::string> domain;
  std::optional<std::string> url_path;
  std::string activity_type;
  std::string category;
  std::int64_t interval_duration = 0;
  std::int64_t active_duration = 0;
  std::int64_t idle_duration = 0;
  std::int64_t keystrokes = 0;
  std::int64_t mouse_clicks = 0;
  std::int64_t mouse_moves = 0;
  std::int64_t window_switches = 0;
  double focus_score = 0;
  double productivity_score = 0;
  double distraction_level = 0;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> task_id;
  std::optional<std::string> task_name;
  std::optional<std::string> screenshot_path;
  std::vector<std::string> unusual_patterns;
  std::vector<std::string> tags;
  std::optional<std::string> notes;
  bool recovered = false;

  friend bool operator==(const ActivityIntervalData&, const ActivityIntervalData&) = default;
};

constexpr auto json_fields(json::Tag<ActivityIntervalData>) {
  using R = ActivityIntervalData;
  using json::field;
  return json::record(
      "ActivityIntervalData", field("id", &R::id), field("session_id", &R::session_id),
      field("user_id", &R::user_id), field("device_id", &R::device_id),
      field("timestamp", &R::timestamp), field("local_timestamp", &R::local_timestamp),
      field("utc_timestamp", &R::utc_timestamp), field("timezone", &R::timezone),
      field("application_name", &R::application_name), field("window_title", &R::window_title),
      field("page_title", &R::page_title), field("url", &R::url), field("domain", &R::domain),
      field("url_path", &R::url_path), field("activity_type", &R::activity_type),
      field("category", &R::category), field("interval_duration", &R::interval_duration),
      field("active_duration", &R::active_duration), field("idle_duration", &R::idle_duration),
      field("keystrokes", &R::keystrokes), field("mouse_clicks", &R::mouse_clicks),
      field("mouse_moves", &R::mouse_moves), field("window_switches", &R::window_switches),
      field("focus_score", &R::focus_score), field("productivity_score", &R::productivity_score),
      field("distraction_level", &R::distraction_level), field("project_id", &R::project_id),
      field("project_name", &R::project_name), field("task_id", &R::task_id),
      field("task_name", &R::task_name), field("screenshot_path", &R::screenshot_path),
      field("unusual_patterns", &R::unusual_patterns), field("tags", &R::tags),
      field("notes", &R::notes), field("recovered", &R::recovered).fallback(false));
}

// JSON text of one interval, and of a list as an array.
std::string serialize_activity_interval(const ActivityInterval& interval);
std::string serialize_activity_intervals(const std::vector<ActivityInterval>& intervals);
// The same content as generic values (keys in byte order once written).
json::Value activity_interval_to_value(const ActivityInterval& interval);
json::Value activity_intervals_to_value(const std::vector<ActivityInterval>& intervals);
// Reads a parked interval back from its JSON text.
Result<ActivityInterval, json::JsonError> parse_activity_interval(std::string_view text);

// A row read back, as the record: empty user id -> none, list texts parsed (a bad text gives
// an empty list), counters cut to their low 32 bits, times taken bit for bit as unsigned,
// synced flag from any non-zero value, never recovered.
ActivityInterval interval_from_row(ActivityIntervalRow row);

// The upload form of a stored interval. The user id text becomes a number when it is a plain
// decimal integer within 64 bits, else none.
ActivityIntervalData interval_to_upload(ActivityInterval interval);

// An interval handed over in upload form, made a new unsynced record created at `now`: the
// user id as decimal text, the counts cut to their low 32 bits, never recovered.
ActivityInterval interval_from_upload(ActivityIntervalData data, std::uint64_t now);

}  // namespace vl::db
