#include "db/totals_queries.h"

#include "db/query.h"

namespace vl::db {

namespace {

Result<std::int64_t, DbError> sum(Pool& pool, std::string_view sql, std::string_view user_id,
                                  std::int64_t from, std::int64_t to) {
  std::int64_t total = 0;
  auto r = for_each_row(
      pool, sql,
      [&](const Statement& row) -> Status<SqlError> {
        auto value = row.get_int64("total");
        if (!value) return Err{std::move(value).take_error()};
        total = *value;
        return ok_unit;
      },
      user_id, from, to);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return total;
}

}  // namespace

Result<std::int64_t, DbError> sum_interval_seconds(Pool& pool, std::string_view user_id,
                                                   std::int64_t from, std::int64_t to) {
  return sum(pool,
             "SELECT COALESCE(SUM(interval_duration), 0) AS total FROM activity_intervals\n"
             "WHERE user_id = ? AND timestamp >= ? AND timestamp < ?",
             user_id, from, to);
}

Result<std::int64_t, DbError> sum_closed_break_seconds(Pool& pool, std::string_view user_id,
                                                       std::int64_t from, std::int64_t to) {
  return sum(pool,
             "SELECT COALESCE(SUM(duration_seconds), 0) AS total FROM breaks\n"
             "WHERE user_id = ? AND start_time >= ? AND start_time < ? AND end_time IS NOT NULL",
             user_id, from, to);
}

}  // namespace vl::db
