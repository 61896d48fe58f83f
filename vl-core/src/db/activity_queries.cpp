#include "db/activity_queries.h"

#include <cmath>
#include <limits>

#include "db/database.h"
#include "db/query.h"

namespace vl::db {

Status<DbError> insert_failed_interval(Pool& pool, std::string_view id,
                                       std::string_view interval_json, std::int64_t now) {
  return as_db(execute(pool,
                       "INSERT OR IGNORE INTO failed_intervals\n"
                       "(id, interval_json, first_failed_at, attempt_count, next_retry_at, "
                       "created_at)\n"
                       "VALUES (?, ?, ?, 1, ?, ?)",
                       id, interval_json, now, now + 5, now));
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
  auto stmt = (*conn)->prepare("UPDATE browser_events SET duration = ? WHERE id = ?");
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
                       day, user_id, org_id, total_seconds, break_seconds, now_unix_secs()));
}

}  // namespace vl::db
