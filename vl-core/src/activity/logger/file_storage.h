#pragma once

// How the logger writes to the activity database. The queries are blocking calls: plain
// threads and synchronous command bodies call these directly; a coroutine runs them with
// rt::spawn_blocking. A null pool means the database was never opened, and every operation
// then fails with the pool's "not initialised" text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/activity_interval.h"
#include "db/activity_queries.h"
#include "db/browser_event.h"
#include "db/pool.h"
#include "db/session_summary.h"

namespace vl::activity::logger {

// Stores an interval, trying twice with a 100 ms pause between the tries; when both fail it
// parks the interval's JSON in failed_intervals for the interval recovery. Fails only when
// the parking fails too: "failed to serialize interval for queue: {}" or
// "failed to enqueue interval: {}".
Status<> save_interval(db::Pool* pool, const db::ActivityInterval& interval);

Status<> store_browser_event(db::Pool* pool, const db::BrowserEventData& event);
Status<> store_session_summary(db::Pool* pool, const db::SessionSummary& summary);

// A finished page visit as stored: it ended at `timestamp` after `duration` seconds.
struct EndedVisit {
  std::string id;
  std::int64_t timestamp = 0;
  std::int64_t duration = 0;
  std::int64_t created_at = 0;  // when it was stored
};

// The session's "visit_ended" rows not yet reconciled whose end is at or before `until`.
Result<std::vector<EndedVisit>> fetch_visit_durations(db::Pool* pool, std::string_view session_id,
                                                      std::uint64_t until);

// Multiplies each visit's duration by `factor` and marks it reconciled (see
// db::rescale_browser_event_durations).
Status<> store_visit_rescale(db::Pool* pool, const std::vector<db::VisitDuration>& visits,
                             double factor);

}  // namespace vl::activity::logger
