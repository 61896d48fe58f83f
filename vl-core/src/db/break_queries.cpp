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
