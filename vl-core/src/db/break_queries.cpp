#include "db/break_queries.h"

#include "db/query.h"
#include "platform/console.h"

namespace vl::db {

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
