#include "db/startup_queries.h"

#include <string_view>

#include "db/query.h"

namespace vl::db {

namespace {

constexpr std::string_view kDeleteMalformed =
    "DELETE FROM activity_intervals WHERE session_id = '' OR session_id IS NULL";

// A visit's end is the "visit_ended" event of the same session and address whose start
// (its time less its duration) is the visit's start. A visit closed here keeps its nonzero
// duration, so a later start leaves it alone.
constexpr std::string_view kCloseOrphanedVisits = R"(UPDATE browser_events
SET duration = MAX(MIN(?1 - timestamp, 3600), 0), synced_to_server = 0
WHERE event_type = 'visit_started'
  AND duration = 0
  AND session_id IN (SELECT session_id FROM session_summaries WHERE end_time IS NULL)
  AND NOT EXISTS (
    SELECT 1 FROM browser_events AS ended
    WHERE ended.event_type = 'visit_ended'
      AND ended.session_id = browser_events.session_id
      AND ended.url = browser_events.url
      AND ended.timestamp >= browser_events.timestamp
      AND ended.timestamp - ended.duration = browser_events.timestamp))";

}  // namespace

Result<std::int64_t, SqlError> delete_malformed_intervals(Pool& pool) {
  return execute_counted(pool, kDeleteMalformed);
}

Result<std::int64_t, SqlError> close_orphaned_browser_visits(Pool& pool, std::int64_t now) {
  return execute_counted(pool, kCloseOrphanedVisits, now);
}

}  // namespace vl::db
