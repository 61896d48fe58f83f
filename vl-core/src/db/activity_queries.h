#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/activity_interval.h"
#include "db/browser_event.h"
#include "db/error.h"
#include "db/pool.h"
#include "db/session_summary.h"

namespace vl::db {

// The owner columns of the rows below come from whoever is logged in when the statement runs.

// Stores an interval; an id already stored keeps its row. The interval's own user id counts
// when it has a non-empty one.
Status<DbError> insert_interval(Pool& pool, const ActivityInterval& interval);

// Parks an interval's JSON text for a later retry, first due 5 s after `now`. An id already
// parked keeps its row.
Status<DbError> insert_failed_interval(Pool& pool, std::string_view id,
                                       std::string_view interval_json, std::int64_t now);

// Inserts a session's summary, or updates the one stored: its start, owner, device, creation
// time and sync flag stay as stored.
Status<DbError> upsert_session_summary(Pool& pool, const SessionSummary& summary);

// Marks a session's stored summary as not uploaded, so its final values are sent again. A
// session without a summary is no error.
Status<DbError> flag_session_for_resync(Pool& pool, std::string_view session_id);

// Every interval of a session, oldest first.
Result<std::vector<ActivityInterval>, DbError> get_session_intervals(Pool& pool,
                                                                     std::string_view session_id);

// The stored sync flag of a session's summary; nothing when the session has no summary.
Result<std::optional<std::int64_t>, SqlError> get_session_synced_flag(Pool& pool,
                                                                      std::string_view session_id);

// Stores a browser visit; an id already stored keeps its row.
Status<DbError> insert_browser_event(Pool& pool, const BrowserEventData& event);

struct VisitDuration {
  std::string id;
  std::int64_t duration = 0;
};

// Multiplies each visit's duration by `factor`, rounded half away from zero and saturated to
// 64 bits (not-a-number gives 0), and marks the visit reconciled, one update per visit in list
// order. The first failing update stops the run; the visits before it keep their new
// durations and marks.
Status<SqlError> rescale_browser_event_durations(Pool& pool,
                                                 const std::vector<VisitDuration>& visits,
                                                 double factor);

// The rounding and saturation the rescale applies.
std::int64_t scaled_duration(std::int64_t duration, double factor);

struct DailyTotals {
  std::int64_t total_seconds = 0;
  std::int64_t break_seconds = 0;
  friend bool operator==(const DailyTotals&, const DailyTotals&) = default;
};

// One day's totals of a user; (0, 0) when the day has no row.
Result<DailyTotals, DbError> get_daily_totals(Pool& pool, std::string_view day,
                                              std::string_view user_id);

// Writes one day's totals of a user, replacing (not adding to) any stored ones.
Status<DbError> upsert_daily_totals(Pool& pool, std::string_view day, std::string_view user_id,
                                    std::string_view org_id, std::int64_t total_seconds,
                                    std::int64_t break_seconds);

}  // namespace vl::db
