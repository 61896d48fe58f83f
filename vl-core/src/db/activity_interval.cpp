#include "db/activity_interval.h"

#include <utility>

#include "db/whole_number.h"

namespace vl::db {

namespace {

std::vector<std::string> list_from_text(std::string_view text) {
  auto list = json::read_json_text<std::vector<std::string>>(text);
  if (!list) return {};
  return std::move(list).value();
}

std::optional<std::uint64_t> as_unsigned(std::optional<std::int64_t> v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

std::optional<std::int64_t> as_signed(std::optional<std::uint64_t> v) {
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

}  // namespace

std::string serialize_activity_interval(const ActivityInterval& interval) {
  return json::write_json(interval);
}

std::string serialize_activity_intervals(const std::vector<ActivityInterval>& intervals) {
  return json::write_json(intervals);
}

json::Value activity_interval_to_value(const ActivityInterval& interval) {
  return json::to_json_value(interval);
}

json::Value activity_intervals_to_value(const std::vector<ActivityInterval>& intervals) {
  return json::to_json_value(intervals);
}

Result<ActivityInterval, json::JsonError> parse_activity_interval(std::string_view text) {
  return json::read_json_text<ActivityInterval>(text);
}

ActivityInterval interval_from_row(ActivityIntervalRow row) {
  ActivityInterval out;
  out.id = std::move(row.id);
  out.session_id = std::move(row.session_id);
  if (!row.user_id.empty()) out.user_id = std::move(row.user_id);
  out.device_id = std::move(row.device_id);
  out.timestamp = static_cast<std::uint64_t>(row.timestamp);
  out.local_timestamp = std::move(row.local_timestamp);
  out.utc_timestamp = std::move(row.utc_timestamp);
  out.timezone = std::move(row.timezone);
  out.application_name = std::move(row.application_name);
  out.window_title = std::move(row.window_title);
  out.page_title = std::move(row.page_title);
  out.url = std::move(row.url);
  out.domain = std::move(row.domain);
  out.url_path = std::move(row.url_path);
  out.activity_type = std::move(row.activity_type);
  out.category = std::move(row.category);
  out.interval_duration = static_cast<std::uint64_t>(row.interval_duration);
  out.active_duration = static_cast<std::uint64_t>(row.active_duration);
  out.idle_duration = static_cast<std::uint64_t>(row.idle_duration);
  out.keystrokes = low_32_bits<std::uint32_t>(row.keystrokes);
  out.mouse_clicks = low_32_bits<std::uint32_t>(row.mouse_clicks);
  out.mouse_moves = low_32_bits<std::uint32_t>(row.mouse_moves);
  out.window_switches = low_32_bits<std::uint32_t>(row.window_switches);
  out.focus_score = row.focus_score;
  out.productivity_score = row.productivity_score;
  out.distraction_level = row.distraction_level;
  out.project_id = as_unsigned(row.project_id);
  out.project_name = std::move(row.project_name);
  out.task_id = as_unsigned(row.task_id);
  out.task_name = std::move(row.task_name);
  out.screenshot_path = std::move(row.screenshot_path);
  out.unusual_patterns = list_from_text(row.unusual_patterns);
  out.tags = list_from_text(row.tags);
  out.notes = std::move(row.notes);
  out.synced_to_server = row.synced_to_server != 0;
  out.sync_attempts = low_32_bits<std::uint32_t>(row.sync_attempts);
  out.last_sync_attempt = as_unsigned(row.last_sync_attempt);
  out.created_at = static_cast<std::uint64_t>(row.created_at);
  out.updated_at = static_cast<std::uint64_t>(row.updated_at);
  out.recovered = false;
  return out;
}

ActivityIntervalData interval_to_upload(ActivityInterval interval) {
  ActivityIntervalData out;
  out.id = std::move(interval.id);
  out.session_id = std::move(interval.session_id);
  if (interval.user_id) out.user_id = parse_whole_number(*interval.user_id);
  out.device_id = std::move(interval.device_id);
  out.timestamp = static_cast<std::int64_t>(interval.timestamp);
  out.local_timestamp = std::move(interval.local_timestamp);
  out.utc_timestamp = std::move(interval.utc_timestamp);
  out.timezone = std::move(interval.timezone);
  out.application_name = std::move(interval.application_name);
  out.window_title = std::move(interval.window_title);
  out.page_title = std::move(interval.page_title);
  out.url = std::move(interval.url);
  out.domain = std::move(interval.domain);
  out.url_path = std::move(interval.url_path);
  out.activity_type = std::move(interval.activity_type);
  out.category = std::move(interval.category);
  out.interval_duration = static_cast<std::int64_t>(interval.interval_duration);
  out.active_duration = static_cast<std::int64_t>(interval.active_duration);
  out.idle_duration = static_cast<std::int64_t>(interval.idle_duration);
  out.keystrokes = interval.keystrokes;
  out.mouse_clicks = interval.mouse_clicks;
  out.mouse_moves = interval.mouse_moves;
  out.window_switches = interval.window_switches;
  out.focus_score = interval.focus_score;
  out.productivity_score = interval.productivity_score;
  out.distraction_level = interval.distraction_level;
  out.project_id = as_signed(interval.project_id);
  out.project_name = std::move(interval.project_name);
  out.task_id = as_signed(interval.task_id);
  out.task_name = std::move(interval.task_name);
  out.screenshot_path = std::move(interval.screenshot_path);
  out.unusual_patterns = std::move(interval.unusual_patterns);
  out.tags = std::move(interval.tags);
  out.notes = std::move(interval.notes);
  out.recovered = interval.recovered;
  return out;
}

ActivityInterval interval_from_upload(ActivityIntervalData data, std::uint64_t now) {
  ActivityInterval out;
  out.id = std::move(data.id);
  out.session_id = std::move(data.session_id);
  if (data.user_id) out.user_id = std::to_string(*data.user_id);
  out.device_id = std::move(data.device_id);
  out.timestamp = static_cast<std::uint64_t>(data.timestamp);
  out.local_timestamp = std::move(data.local_timestamp);
  out.utc_timestamp = std::move(data.utc_timestamp);
  out.timezone = std::move(data.timezone);
  out.application_name = std::move(data.application_name);
  out.window_title = std::move(data.window_title);
  out.page_title = std::move(data.page_title);
  out.url = std::move(data.url);
  out.domain = std::move(data.domain);
  out.url_path = std::move(data.url_path);
  out.activity_type = std::move(data.activity_type);
  out.category = std::move(data.category);
  out.interval_duration = static_cast<std::uint64_t>(data.interval_duration);
  out.active_duration = static_cast<std::uint64_t>(data.active_duration);
  out.idle_duration = static_cast<std::uint64_t>(data.idle_duration);
  out.keystrokes = low_32_bits<std::uint32_t>(data.keystrokes);
  out.mouse_clicks = low_32_bits<std::uint32_t>(data.mouse_clicks);
  out.mouse_moves = low_32_bits<std::uint32_t>(data.mouse_moves);
  out.window_switches = low_32_bits<std::uint32_t>(data.window_switches);
  out.focus_score = data.focus_score;
  out.productivity_score = data.productivity_score;
  out.distraction_level = data.distraction_level;
  out.project_id = as_unsigned(data.project_id);
  out.project_name = std::move(data.project_name);
  out.task_id = as_unsigned(data.task_id);
  out.task_name = std::move(data.task_name);
  out.screenshot_path = std::move(data.screenshot_path);
  out.unusual_patterns = std::move(data.unusual_patterns);
  out.tags = std::move(data.tags);
  out.notes = std::move(data.notes);
  out.synced_to_server = false;
  out.sync_attempts = 0;
  out.last_sync_attempt = std::nullopt;
  out.created_at = now;
  out.updated_at = now;
  out.recovered = false;
  return out;
}

}  // namespace vl::db
