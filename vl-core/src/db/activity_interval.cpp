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

// The fields a stored row and an uploaded interval hold alike, moved into `out`.
template <typename Source>
void move_shared_fields(Source& src, ActivityInterval& out) {
  out.id = std::move(src.id);
  out.session_id = std::move(src.session_id);
  out.device_id = std::move(src.device_id);
  out.timestamp = static_cast<std::uint64_t>(src.timestamp);
  out.local_timestamp = std::move(src.local_timestamp);
  out.utc_timestamp = std::move(src.utc_timestamp);
  out.timezone = std::move(src.timezone);
  out.application_name = std::move(src.application_name);
  out.window_title = std::move(src.window_title);
  out.page_title = std::move(src.page_title);
  out.url = std::move(src.url);
  out.domain = std::move(src.domain);
  out.url_path = std::move(src.url_path);
  out.activity_type = std::move(src.activity_type);
  out.category = std::move(src.category);
  out.interval_duration = static_cast<std::uint64_t>(src.interval_duration);
  out.active_duration = static_cast<std::uint64_t>(src.active_duration);
  out.idle_duration = static_cast<std::uint64_t>(src.idle_duration);
  out.keystrokes = low_32_bits<std::uint32_t>(src.keystrokes);
  out.mouse_clicks = low_32_bits<std::uint32_t>(src.mouse_clicks);
  out.mouse_moves = low_32_bits<std::uint32_t>(src.mouse_moves);
  out.window_switches = low_32_bits<std::uint32_t>(src.window_switches);
  out.focus_score = src.focus_score;
  out.productivity_score = src.productivity_score;
  out.distraction_level = src.distraction_level;
  out.project_id = as_unsigned(src.project_id);
  out.project_name = std::move(src.project_name);
  out.task_id = as_unsigned(src.task_id);
  out.task_name = std::move(src.task_name);
  out.screenshot_path = std::move(src.screenshot_path);
  out.notes = std::move(src.notes);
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
  move_shared_fields(row, out);
  if (!row.user_id.empty()) out.user_id = std::move(row.user_id);
  out.unusual_patterns = list_from_text(row.unusual_patterns);
  out.tags = list_from_text(row.tags);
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
  move_shared_fields(data, out);
  if (data.user_id) out.user_id = std::to_string(*data.user_id);
  out.unusual_patterns = std::move(data.unusual_patterns);
  out.tags = std::move(data.tags);
  out.synced_to_server = false;
  out.sync_attempts = 0;
  out.last_sync_attempt = std::nullopt;
  out.created_at = now;
  out.updated_at = now;
  out.recovered = false;
  return out;
}

}  // namespace vl::db
