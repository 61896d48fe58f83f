#include "db/break_queries.h"

#include "db/query.h"
#include "platform/console.h"

namespace vl::db {

Result<std::optional<OpenBreak>, DbError> get_open_break(Pool& pool, std::string_view user_id) {
  auto rows = read_rows<OpenBreak>(pool,
                                   "SELECT id, session_id, break_type, reason,\n"
                                   "project_id, project_name, task_id, task_name,\n"
                                   "start_time, intended_duration_seconds\n"
                                   "FROM breaks\n"
                                   "WHERE user_id = ? AND end_time IS NULL\n"
                                   "ORDER BY start_time DESC\n"
                                   "LIMIT 1",
                                   user_id);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  if (rows->empty()) return std::optional<OpenBreak>{};
  return std::optional<OpenBreak>{std::move(rows->front())};
}

Status<DbError> update_break_end(Pool& pool, std::string_view break_id, std::int64_t end_time,
                                 std::int64_t duration_seconds, bool was_auto_ended) {
  auto r = execute(pool,
                   "UPDATE breaks\n"
                   "SET end_time = ?, duration_seconds = ?, was_auto_ended = ?\n"
                   "WHERE id = ?",
                   end_time, duration_seconds, was_auto_ended, break_id);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  console::outf("📝 DB: Break ended — id={} duration={}s auto={}", break_id, duration_seconds,
                was_auto_ended);
  return ok_unit;
}

}  // namespace vl::db

namespace vl::db {

namespace {

// The one text column of the first row, if any.
Result<std::optional<std::string>, DbError> first_text(Pool& pool, std::string_view sql,
                                                       std::string_view column,
                                                       std::string_view key) {
  std::optional<std::string> value;
  auto r = for_each_row(
      pool, sql,
      [&](const Statement& row) -> Status<SqlError> {
        if (value) return ok_unit;
        auto text = row.get_text(column);
        if (!text) return Err{std::move(text).take_error()};
        value = std::move(text).value();
        return ok_unit;
      },
      key);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return value;
}

}  // namespace

Status<DbError> insert_break(Pool& pool, const NewBreak& b) {
  return as_db(execute(pool,
                       "INSERT INTO breaks (id, session_id, user_id, org_id, break_type, reason,\n"
                       "project_id, project_name, task_id, task_name, start_time,\n"
                       "intended_duration_seconds, end_time, duration_seconds, was_auto_ended,\n"
                       "synced_to_server, created_at)\n"
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, 0, 0, ?)",
                       b.id, b.session_id, b.user_id, b.org_id, b.break_type, b.reason,
                       b.project_id, b.project_name, b.task_id, b.task_name, b.start_time,
                       b.intended_duration_seconds, b.start_time));
}

Status<DbError> insert_break_only_session(Pool& pool, const BreakOnlySession& s) {
  return as_db(execute(
      pool,
      "INSERT OR IGNORE INTO session_summaries (\n"
      "session_id, user_id, org_id, device_id, device_name, start_time, end_time,\n"
      "total_duration, active_time, idle_time, productive_time, distracting_time, neutral_time,\n"
      "total_break_time, total_keystrokes, total_mouse_clicks, total_mouse_moves,\n"
      "total_window_switches, average_focus_score, average_productivity_score, intervals_count,\n"
      "top_applications, top_websites, break_sessions, unusual_patterns_detected,\n"
      "synced_to_server, created_at, updated_at)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0,\n"
      "'[]', '[]', '[]', 0, 0, ?, ?)",
      s.session_id, s.user_id, s.org_id, s.device_id, s.device_name, s.now, s.now, s.now, s.now));
}

Result<std::optional<std::string>, DbError> get_break_session_id(Pool& pool,
                                                                 std::string_view break_id) {
  return first_text(pool, "SELECT session_id FROM breaks WHERE id = ?", "session_id", break_id);
}

Result<std::optional<std::string>, DbError> get_session_break_list(Pool& pool,
                                                                   std::string_view session_id) {
  return first_text(pool, "SELECT break_sessions FROM session_summaries WHERE session_id = ?",
                    "break_sessions", session_id);
}

Status<DbError> finish_break_only_session(Pool& pool, std::string_view session_id,
                                          std::int64_t break_end, std::int64_t duration,
                                          std::string_view break_list) {
  return as_db(execute(pool,
                       "UPDATE session_summaries\n"
                       "SET end_time = ?, total_duration = ?, total_break_time = ?,\n"
                       "break_sessions = ?, updated_at = ?\n"
                       "WHERE session_id = ? AND intervals_count = 0",
                       break_end, duration, duration, break_list, break_end, session_id));
}

}  // namespace vl::db
