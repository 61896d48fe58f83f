#include "db/failed_interval_queries.h"

#include "db/query.h"

namespace vl::db {

Result<std::vector<FailedInterval>, DbError> get_due_failed_intervals(Pool& pool, std::int64_t now,
                                                                      std::int64_t limit) {
  auto rows = read_rows<FailedInterval>(
      pool,
      "SELECT id, interval_json, first_failed_at, attempt_count, next_retry_at, created_at\n"
      "FROM failed_intervals\n"
      "WHERE next_retry_at <= ?\n"
      "ORDER BY first_failed_at ASC\n"
      "LIMIT ?",
      now, limit);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  return std::move(rows).value();
}

Status<DbError> delete_failed_interval(Pool& pool, std::string_view id) {
  return as_db(execute(pool, "DELETE FROM failed_intervals WHERE id = ?", id));
}

Status<DbError> reschedule_failed_interval(Pool& pool, std::string_view id,
                                           std::int64_t next_retry_at) {
  return as_db(execute(pool,
                       "UPDATE failed_intervals\n"
                       "SET attempt_count = attempt_count + 1, next_retry_at = ?\n"
                       "WHERE id = ?",
                       next_retry_at, id));
}

}  // namespace vl::db
