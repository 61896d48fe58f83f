#include "db/sync_queries.h"

#include <fmt/format.h>

#include <algorithm>

#include "db/query.h"
#include "db/whole_number.h"
#include "state/current_user.h"

namespace vl::db {

namespace {
constexpr std::string_view kLastSyncKey = "last_sync_timestamp";
}

Result<std::optional<std::int64_t>, DbError> get_last_sync_timestamp(Pool& pool,
                                                                     std::string_view user_id) {
  std::optional<std::string> stored;
  auto r = for_each_row(
      pool, "SELECT value FROM sync_metadata WHERE key = ? AND user_id = ?",
      [&](const Statement& row) -> Status<SqlError> {
        if (stored) return ok_unit;
        auto value = row.get_text("value");
        if (!value) return Err{std::move(value).take_error()};
        stored = std::move(value).value();
        return ok_unit;
      },
      kLastSyncKey, user_id);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  if (!stored) return std::optional<std::int64_t>{};
  return parse_whole_number(*stored);
}

}  // namespace vl::db

namespace vl::db {

Status<DbError> set_last_sync_timestamp(Pool& pool, std::string_view user_id,
                                        std::int64_t timestamp) {
  std::string value = fmt::format("{}", timestamp);
  auto [stamp_user, stamp_org] = state::get_user_and_org_ids();
  return as_db(
      execute(pool,
              "INSERT INTO sync_metadata (key, user_id, org_id, value) VALUES (?, ?, ?, ?)\n"
              "ON CONFLICT(key, user_id) DO UPDATE SET value = excluded.value, org_id = "
              "excluded.org_id",
              kLastSyncKey, user_id, stamp_org, value));
}

Result<std::vector<ActivityInterval>, DbError> get_unsynced_intervals(Pool& pool,
                                                                      std::string_view user_id,
                                                                      std::int64_t after,
                                                                      std::int64_t limit) {
  auto rows = read_rows<ActivityIntervalRow>(
      pool,
      "SELECT * FROM activity_intervals\n"
      "WHERE user_id = ?\n"
      "AND synced_to_server = 0\n"
      "AND timestamp > ?\n"
      "AND session_id != ''          -- guard: never sync malformed rows\n"
      "AND session_id IS NOT NULL\n"
      "ORDER BY timestamp ASC LIMIT ?",
      user_id, after, limit);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  std::vector<ActivityInterval> out;
  out.reserve(rows->size());
  for (ActivityIntervalRow& row : *rows) out.push_back(interval_from_row(std::move(row)));
  return out;
}

Result<std::vector<BrowserEventData>, DbError> get_unsynced_browser_events(Pool& pool,
                                                                           std::string_view user_id,
                                                                           std::int64_t after,
                                                                           std::int64_t limit) {
  auto rows =
      read_rows<BrowserEvent>(pool,
                              "SELECT * FROM browser_events\n"
                              "WHERE user_id = ? AND synced_to_server = 0 AND timestamp > ?\n"
                              "ORDER BY timestamp ASC LIMIT ?",
                              user_id, after, limit);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  std::vector<BrowserEventData> out;
  out.reserve(rows->size());
  for (BrowserEvent& row : *rows) out.push_back(browser_event_to_upload(std::move(row)));
  return out;
}

Result<std::optional<std::int64_t>, DbError> get_oldest_unsynced_time(Pool& pool, UploadedRows rows,
                                                                      std::string_view user_id,
                                                                      std::int64_t at_or_below) {
  const std::string_view sql = rows == UploadedRows::Intervals
                                   ? "SELECT MIN(timestamp) AS oldest FROM activity_intervals\n"
                                     "WHERE user_id = ? AND synced_to_server = 0\n"
                                     "AND timestamp <= ?\n"
                                     "AND session_id != '' AND session_id IS NOT NULL"
                                   : "SELECT MIN(timestamp) AS oldest FROM browser_events\n"
                                     "WHERE user_id = ? AND synced_to_server = 0\n"
                                     "AND timestamp <= ?\n"
                                     "AND session_id != '' AND session_id IS NOT NULL";
  std::optional<std::int64_t> oldest;
  auto r = for_each_row(
      pool, sql,
      [&](const Statement& row) -> Status<SqlError> {
        auto v = row.get_optional_int64("oldest");
        if (!v) return Err{std::move(v).take_error()};
        oldest = *v;
        return ok_unit;
      },
      user_id, at_or_below);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return oldest;
}

Result<std::vector<BreakRecord>, DbError> get_unsynced_breaks(Pool& pool,
                                                              std::string_view user_id) {
  auto rows = read_rows<BreakRecord>(
      pool,
      "SELECT id, session_id, user_id, org_id, break_type, reason,\n"
      "project_id, project_name, task_id, task_name,\n"
      "start_time, end_time, intended_duration_seconds, duration_seconds, was_auto_ended\n"
      "FROM breaks\n"
      "WHERE user_id = ? AND end_time IS NOT NULL AND synced_to_server = 0\n"
      "ORDER BY start_time ASC",
      user_id);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  return std::move(rows).value();
}

namespace {

Status<SqlError> run_on(Connection& conn, std::string_view sql, const auto&... args) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return Err{std::move(stmt).take_error()};
  stmt->bind_all(args...);
  return stmt->run();
}

Status<SqlError> mark_breaks(Connection& conn, const std::vector<std::string>& ids) {
  for (std::size_t first = 0; first < ids.size(); first += kBreakMarkChunk) {
    const std::size_t n = std::min(kBreakMarkChunk, ids.size() - first);
    std::string sql = "UPDATE breaks SET synced_to_server = 1 WHERE id IN (";
    for (std::size_t i = 0; i < n; ++i) sql += i ? ", ?" : "?";
    sql += ")";
    auto stmt = conn.prepare_cached(sql);
    if (!stmt) return Err{std::move(stmt).take_error()};
    for (std::size_t i = 0; i < n; ++i) stmt->bind(static_cast<int>(i + 1), ids[first + i]);
    if (auto r = stmt->run(); !r) return r;
  }
  return ok_unit;
}

Status<SqlError> mark_all(Pool& pool, const SessionMarks& marks, std::int64_t now) {
  auto conn = pool.acquire();
  if (!conn) return Err{std::move(conn).take_error()};
  auto tx = Transaction::begin(**conn, Transaction::Mode::Immediate);
  if (!tx) return Err{std::move(tx).take_error()};
  for (const std::string& id : marks.interval_ids) {
    auto r = run_on(**conn,
                    "UPDATE activity_intervals SET synced_to_server = 1, updated_at = ?\n"
                    "WHERE id = ?",
                    now, id);
    if (!r) return r;
  }
  for (const std::string& id : marks.browser_event_ids) {
    auto r = run_on(**conn, "UPDATE browser_events SET synced_to_server = 1 WHERE id = ?", id);
    if (!r) return r;
  }
  if (auto r = mark_breaks(**conn, marks.break_ids); !r) return r;
  if (auto r = run_on(**conn,
                      "UPDATE session_summaries SET synced_to_server = 1, updated_at = ?\n"
                      "WHERE session_id = ?",
                      now, marks.session_id);
      !r)
    return r;
  return tx->commit();
}

std::int64_t deleted_or_none(Result<std::int64_t, SqlError> r) { return r ? *r : 0; }

}  // namespace

Status<DbError> mark_session_synced(Pool& pool, const SessionMarks& marks, std::int64_t now) {
  return as_db(mark_all(pool, marks, now));
}

PurgeCounts purge_synced_rows(Pool& pool, std::string_view user_id, std::int64_t cutoff) {
  PurgeCounts counts;
  counts.intervals = deleted_or_none(
      execute_counted(pool,
                      "DELETE FROM activity_intervals\n"
                      "WHERE user_id = ? AND synced_to_server = 1 AND updated_at < ?",
                      user_id, cutoff));
  counts.browser_events = deleted_or_none(
      execute_counted(pool,
                      "DELETE FROM browser_events\n"
                      "WHERE user_id = ? AND synced_to_server = 1 AND created_at < ?",
                      user_id, cutoff));
  counts.sessions = deleted_or_none(
      execute_counted(pool,
                      "DELETE FROM session_summaries\n"
                      "WHERE user_id = ? AND synced_to_server = 1 AND updated_at < ?",
                      user_id, cutoff));
  return counts;
}

Status<DbError> vacuum(Pool& pool) { return as_db(execute(pool, "VACUUM")); }

namespace {

std::string_view count_statement(UserRowCount what) {
  switch (what) {
    case UserRowCount::UnsyncedIntervals:
      return "SELECT COUNT(*) FROM activity_intervals WHERE user_id = ? AND synced_to_server = 0";
    case UserRowCount::UnsyncedSessionIntervals:
      return "SELECT COUNT(*) FROM activity_intervals\n"
             "         WHERE user_id = ? AND synced_to_server = 0 AND session_id != ''";
    case UserRowCount::UnsyncedBrowserEvents:
      return "SELECT COUNT(*) FROM browser_events WHERE user_id = ? AND synced_to_server = 0";
    case UserRowCount::Intervals:
      return "SELECT COUNT(*) FROM activity_intervals WHERE user_id = ?";
    case UserRowCount::BrowserEvents:
      return "SELECT COUNT(*) FROM browser_events WHERE user_id = ?";
    case UserRowCount::SessionSummaries:
      return "SELECT COUNT(*) FROM session_summaries WHERE user_id = ?";
  }
  return "";
}

}  // namespace

Result<std::int64_t, DbError> count_user_rows(Pool& pool, UserRowCount what,
                                              std::string_view user_id) {
  std::int64_t count = 0;
  auto r = for_each_row(
      pool, count_statement(what),
      [&](const Statement& row) -> Status<SqlError> {
        auto n = row.get_int64("COUNT(*)");
        if (!n) return Err{std::move(n).take_error()};
        count = *n;
        return ok_unit;
      },
      user_id);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return count;
}

Result<std::vector<IntervalStamp>, DbError> get_latest_unsynced_intervals(Pool& pool,
                                                                          std::string_view user_id,
                                                                          std::int64_t limit) {
  std::vector<IntervalStamp> out;
  auto r = for_each_row(
      pool,
      "SELECT id, timestamp, application_name FROM activity_intervals\n"
      "         WHERE user_id = ? AND synced_to_server = 0\n"
      "         ORDER BY timestamp DESC LIMIT ?",
      [&](const Statement& row) -> Status<SqlError> {
        auto id = row.get_text("id");
        if (!id) return Err{std::move(id).take_error()};
        auto timestamp = row.get_int64("timestamp");
        if (!timestamp) return Err{std::move(timestamp).take_error()};
        auto application = row.get_text("application_name");
        if (!application) return Err{std::move(application).take_error()};
        out.push_back({std::move(*id), *timestamp, std::move(*application)});
        return ok_unit;
      },
      user_id, limit);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return out;
}

}  // namespace vl::db
