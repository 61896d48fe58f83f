#include "db/activity_queries.h"

#include <cmath>
#include <limits>

#include "db/database.h"
#include "db/query.h"
#include "db/whole_number.h"
#include "json/record.h"
#include "platform/local_time.h"
#include "state/current_user.h"

namespace vl::db {

Status<DbError> insert_interval(Pool& pool, const ActivityInterval& i) {
  const std::string patterns = json::write_json(i.unusual_patterns);
  const std::string tags = json::write_json(i.tags);
  const auto [stamp_user, stamp_org] = state::get_user_and_org_ids();
  const std::string& user_id = i.user_id && !i.user_id->empty() ? *i.user_id : stamp_user;
  return as_db(execute(
      pool,
      "INSERT OR IGNORE INTO activity_intervals (\n"
      "id, session_id, user_id, org_id, device_id, timestamp, local_timestamp, utc_timestamp,\n"
      "timezone, application_name, window_title, page_title, url, domain, url_path,\n"
      "activity_type, category, interval_duration, active_duration, idle_duration,\n"
      "keystrokes, mouse_clicks, mouse_moves, window_switches, focus_score,\n"
      "productivity_score, distraction_level, project_id, project_name, task_id, task_name,\n"
      "screenshot_path, unusual_patterns, tags, notes, synced_to_server, sync_attempts,\n"
      "last_sync_attempt, created_at, updated_at, recovered\n"
      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,\n"
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      i.id, i.session_id, user_id, stamp_org, i.device_id, i.timestamp, i.local_timestamp,
      i.utc_timestamp, i.timezone, i.application_name, i.window_title, i.page_title, i.url,
      i.domain, i.url_path, i.activity_type, i.category, i.interval_duration, i.active_duration,
      i.idle_duration, i.keystrokes, i.mouse_clicks, i.mouse_moves, i.window_switches,
      i.focus_score, i.productivity_score, i.distraction_level, i.project_id, i.project_name,
      i.task_id, i.task_name, i.screenshot_path, patterns, tags, i.notes, i.synced_to_server,
      i.sync_attempts, i.last_sync_attempt, i.created_at, i.updated_at, i.recovered));
}

Status<DbError> insert_failed_interval(Pool& pool, std::string_view id,
                                       std::string_view interval_json, std::int64_t now) {
  return as_db(execute(pool,
                       "INSERT OR IGNORE INTO failed_intervals\n"
                       "(id, interval_json, first_failed_at, attempt_count, next_retry_at, "
                       "created_at)\n"
                       "VALUES (?, ?, ?, 1, ?, ?)",
                       id, interval_json, now, now + 5, now));
}

Status<DbError> upsert_session_summary(Pool& pool, const SessionSummary& s) {
  const std::string top_applications = serialize_named_seconds(s.top_applications);
  const std::string top_websites = serialize_named_seconds(s.top_websites);
  const std::string break_sessions = serialize_break_sessions(s.break_sessions);
  const std::string org_id = state::get_user_and_org_ids().second;
  return as_db(execute(
      pool,
      "INSERT INTO session_summaries (\n"
      "session_id, user_id, org_id, device_id, device_name, start_time, end_time,\n"
      "total_duration, active_time, idle_time, productive_time, distracting_time, neutral_time,\n"
      "total_break_time, total_keystrokes, total_mouse_clicks, total_mouse_moves,\n"
      "total_window_switches, average_focus_score, average_productivity_score, intervals_count,\n"
      "top_applications, top_websites, break_sessions, unusual_patterns_detected,\n"
      "synced_to_server, created_at, updated_at\n"
      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?)\n"
      "ON CONFLICT(session_id) DO UPDATE SET\n"
      "org_id = excluded.org_id, end_time = excluded.end_time,\n"
      "total_duration = excluded.total_duration, active_time = excluded.active_time,\n"
      "idle_time = excluded.idle_time, productive_time = excluded.productive_time,\n"
      "distracting_time = excluded.distracting_time, neutral_time = excluded.neutral_time,\n"
      "total_break_time = excluded.total_break_time,\n"
      "total_keystrokes = excluded.total_keystrokes,\n"
      "total_mouse_clicks = excluded.total_mouse_clicks,\n"
      "total_mouse_moves = excluded.total_mouse_moves,\n"
      "total_window_switches = excluded.total_window_switches,\n"
      "average_focus_score = excluded.average_focus_score,\n"
      "average_productivity_score = excluded.average_productivity_score,\n"
      "intervals_count = excluded.intervals_count,\n"
      "top_applications = excluded.top_applications, top_websites = excluded.top_websites,\n"
      "break_sessions = excluded.break_sessions,\n"
      "unusual_patterns_detected = excluded.unusual_patterns_detected,\n"
      "updated_at = excluded.updated_at",
      s.session_id, s.user_id.value_or(""), org_id, s.device_id, s.device_name, s.start_time,
      s.end_time, s.total_duration, s.active_time, s.idle_time, s.productive_time,
      s.distracting_time, s.neutral_time, s.total_break_time, s.total_keystrokes,
      s.total_mouse_clicks, s.total_mouse_moves, s.total_window_switches, s.average_focus_score,
      s.average_productivity_score, s.intervals_count, top_applications, top_websites,
      break_sessions, s.unusual_patterns_detected, s.synced_to_server, s.created_at, s.updated_at));
}

Status<DbError> flag_session_for_resync(Pool& pool, std::string_view session_id) {
  return as_db(execute(
      pool, "UPDATE session_summaries SET synced_to_server = 0 WHERE session_id = ?", session_id));
}

Result<std::vector<ActivityInterval>, DbError> get_session_intervals(Pool& pool,
                                                                     std::string_view session_id) {
  auto rows = read_rows<ActivityIntervalRow>(
      pool, "SELECT * FROM activity_intervals WHERE session_id = ? ORDER BY timestamp ASC",
      session_id);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  std::vector<ActivityInterval> out;
  out.reserve(rows->size());
  for (ActivityIntervalRow& row : *rows) out.push_back(interval_from_row(std::move(row)));
  return out;
}

Result<std::optional<std::int64_t>, SqlError> get_session_synced_flag(Pool& pool,
                                                                      std::string_view session_id) {
  std::optional<std::int64_t> flag;
  auto r = for_each_row(
      pool, "SELECT synced_to_server FROM session_summaries WHERE session_id = ?",
      [&](const Statement& row) -> Status<SqlError> {
        if (flag) return ok_unit;
        auto v = row.get_int64("synced_to_server");
        if (!v) return Err{std::move(v).take_error()};
        flag = *v;
        return ok_unit;
      },
      session_id);
  if (!r) return Err{std::move(r).take_error()};
  return flag;
}

Status<DbError> insert_browser_event(Pool& pool, const BrowserEventData& e) {
  const auto [stamp_user, stamp_org] = state::get_user_and_org_ids();
  return as_db(execute(pool,
                       "INSERT OR IGNORE INTO browser_events (\n"
                       "id, session_id, user_id, org_id, timestamp, event_type, url, domain,\n"
                       "page_title, duration, user_agent, referrer, viewport_width,\n"
                       "viewport_height, scroll_depth, click_count, form_interactions,\n"
                       "synced_to_server, created_at\n"
                       ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       e.id, e.session_id, stamp_user, stamp_org, e.timestamp, e.event_type, e.url,
                       e.domain, e.page_title, e.duration, e.user_agent, e.referrer,
                       unsigned_reading(e.viewport_width), unsigned_reading(e.viewport_height),
                       e.scroll_depth, unsigned_reading(e.click_count),
                       unsigned_reading(e.form_interactions), e.synced_to_server, e.created_at));
}

std::int64_t scaled_duration(std::int64_t duration, double factor) {
  double scaled = std::round(static_cast<double>(duration) * factor);
  if (std::isnan(scaled)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (scaled >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (scaled < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

Status<SqlError> rescale_browser_event_durations(Pool& pool,
                                                 const std::vector<VisitDuration>& visits,
                                                 double factor) {
  if (visits.empty()) return ok_unit;
  auto conn = pool.acquire();
  if (!conn) return Err{std::move(conn).take_error()};
  auto stmt = (*conn)->prepare_cached(
      "UPDATE browser_events SET duration = ?, reconciled = 1 WHERE id = ?");
  if (!stmt) return Err{std::move(stmt).take_error()};
  for (const VisitDuration& visit : visits) {
    stmt->reset();
    stmt->bind_all(scaled_duration(visit.duration, factor), visit.id);
    if (auto r = stmt->run(); !r) return r;
  }
  return ok_unit;
}

Result<DailyTotals, DbError> get_daily_totals(Pool& pool, std::string_view day,
                                              std::string_view user_id) {
  std::optional<DailyTotals> totals;
  auto r = for_each_row(
      pool,
      "SELECT total_seconds, break_seconds FROM daily_time_totals WHERE date = ? AND user_id = ?",
      [&](const Statement& row) -> Status<SqlError> {
        if (totals) return ok_unit;
        auto total = row.get_int64("total_seconds");
        if (!total) return Err{std::move(total).take_error()};
        auto breaks = row.get_int64("break_seconds");
        if (!breaks) return Err{std::move(breaks).take_error()};
        totals = DailyTotals{*total, *breaks};
        return ok_unit;
      },
      day, user_id);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return totals.value_or(DailyTotals{});
}

Status<DbError> upsert_daily_totals(Pool& pool, std::string_view day, std::string_view user_id,
                                    std::string_view org_id, std::int64_t total_seconds,
                                    std::int64_t break_seconds) {
  return as_db(execute(pool,
                       "INSERT INTO daily_time_totals (date, user_id, org_id, total_seconds, "
                       "break_seconds, updated_at)\n"
                       "VALUES (?, ?, ?, ?, ?, ?)\n"
                       "ON CONFLICT(date, user_id) DO UPDATE SET\n"
                       "org_id = excluded.org_id, total_seconds = excluded.total_seconds,\n"
                       "break_seconds = excluded.break_seconds, updated_at = excluded.updated_at",
                       day, user_id, org_id, total_seconds, break_seconds,
                       platform::unix_seconds()));
}

}  // namespace vl::db
