#pragma once

// Today's totals of the logged-in user: the tracked seconds (breaks included) and the break
// seconds, kept in DAILY_TOTAL_SECONDS and DAILY_BREAK_SECONDS for the local day in
// TRACKED_DAY, and stored per day and user in daily_time_totals. The page counts the running
// clock and sends absolute totals; this keeps them, reloads them when the day changes and
// writes them once more at exit.

#include <cstdint>
#include <utility>

#include "base/result.h"
#include "db/database.h"
#include "db/error.h"
#include "json/record.h"

namespace vl::time_tracking {

// Loads today's stored totals of the current user into the counters and makes today the
// counters' day. Nobody logged in: both 0 and no day. A failed read changes nothing.
Status<db::DbError> load_time_tracking_data(db::Pool* pool = db::try_db_pool());

// Reloads the counters for today when their day is another one (a failed read, or no
// database, gives 0 and 0). Concurrent checks after midnight reload once.
void check_date_rollover(db::Pool* pool = db::try_db_pool());

// Writes the counters as the current user's row of the counters' day (replacing the stored
// values). Writes nothing, and succeeds, when nobody is logged in or the counters belong to
// no day.
Status<db::DbError> save_daily_totals(db::Pool* pool = db::try_db_pool());

// The same write at exit, from plain code: only on a worker of an async runtime; failures are
// printed.
void cleanup_save_time_tracking(db::Pool* pool = db::try_db_pool());

// Makes the exit clean-up and the fatal-error hook save today's totals (start-up).
void install_save_time_tracking_exit_step();

// save_current_session_time: the page's absolute totals become the counters and are written
// under the counters' day (today when they belong to no day yet); the day changes only with
// the day check. Both 0: nothing happens.
Status<db::DbError> save_current_session_time(std::uint64_t seconds, std::uint64_t break_seconds,
                                              db::Pool* pool = db::try_db_pool());

struct LiveTotal {
  std::uint64_t total_seconds = 0;
  std::uint64_t break_seconds = 0;
  friend bool operator==(const LiveTotal&, const LiveTotal&) = default;
};

constexpr auto json_fields(json::Tag<LiveTotal>) {
  return json::record("LiveTotal", json::field("total_seconds", &LiveTotal::total_seconds),
                      json::field("break_seconds", &LiveTotal::break_seconds));
}

// Today's total as it stands now: the stored activity and closed breaks of today, plus the
// partial interval and the running break the caller measured. Without a user or a database,
// the counters plus those two. Never fails: a failed sum falls back to the counters.
LiveTotal live_today_total(std::uint64_t partial_interval_seconds,
                           std::uint64_t running_break_seconds, db::Pool* pool = db::try_db_pool());

// The counters after the day check.
std::uint64_t get_today_total_time(db::Pool* pool = db::try_db_pool());
std::uint64_t get_today_break_time(db::Pool* pool = db::try_db_pool());

// The Unix seconds at which the local day holding `t` starts and the next one starts, on the
// clock seam's offsets.
std::pair<std::int64_t, std::int64_t> local_day_bounds(std::int64_t t);

}  // namespace vl::time_tracking
