#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/activity_interval.h"
#include "db/break_records.h"
#include "db/browser_event.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// The user's last-sync mark (Unix seconds); nothing when there is none or the stored text is not
// a whole number.
Result<std::optional<std::int64_t>, DbError> get_last_sync_timestamp(Pool& pool,
                                                                     std::string_view user_id);

// Writes the user's last-sync mark, stamped with the organisation of whoever is logged in.
Status<DbError> set_last_sync_timestamp(Pool& pool, std::string_view user_id,
                                        std::int64_t timestamp);

// The user's intervals not yet uploaded that are strictly later than `after` and belong to a
// session, oldest first, at most `limit` of them (a negative limit: all).
Result<std::vector<ActivityInterval>, DbError> get_unsynced_intervals(Pool& pool,
                                                                      std::string_view user_id,
                                                                      std::int64_t after,
                                                                      std::int64_t limit);

// The user's browser visits not yet uploaded that are strictly later than `after`, oldest
// first, at most `limit` of them, in upload form.
Result<std::vector<BrowserEventData>, DbError> get_unsynced_browser_events(Pool& pool,
                                                                           std::string_view user_id,
                                                                           std::int64_t after,
                                                                           std::int64_t limit);

enum class UploadedRows { Intervals, BrowserEvents };

// The oldest timestamp among the user's intervals (or visits) not yet uploaded that belong to
// a session and are no later than `at_or_below`; nothing when there is none.
Result<std::optional<std::int64_t>, DbError> get_oldest_unsynced_time(Pool& pool, UploadedRows rows,
                                                                      std::string_view user_id,
                                                                      std::int64_t at_or_below);

// Every finished break of the user not yet uploaded, oldest start first.
Result<std::vector<BreakRecord>, DbError> get_unsynced_breaks(Pool& pool, std::string_view user_id);

// What the server accepted of one session.
struct SessionMarks {
  std::string session_id;
  std::vector<std::string> interval_ids;
  std::vector<std::string> browser_event_ids;
  std::vector<std::string> break_ids;
};

// Breaks are marked this many per statement.
inline constexpr std::size_t kBreakMarkChunk = 100;

// Marks a session's intervals, visits, breaks and stored summary as uploaded, all in one
// transaction: either everything is marked or nothing is. `now` stamps the intervals and the
// summary.
Status<DbError> mark_session_synced(Pool& pool, const SessionMarks& marks, std::int64_t now);

struct PurgeCounts {
  std::int64_t intervals = 0;
  std::int64_t browser_events = 0;
  std::int64_t sessions = 0;
  std::int64_t total() const { return intervals + browser_events + sessions; }
};

// Deletes the user's uploaded intervals and summaries last updated before `cutoff` and the
// uploaded visits created before it. A statement that fails counts as nothing deleted.
PurgeCounts purge_synced_rows(Pool& pool, std::string_view user_id, std::int64_t cutoff);

// Gives the space of deleted rows back to the file system.
Status<DbError> vacuum(Pool& pool);

// Counts of one user's rows, as the sync's statistics and reports show them.
enum class UserRowCount {
  UnsyncedIntervals,         // intervals not yet uploaded
  UnsyncedSessionIntervals,  // the same, only those that belong to a session
  UnsyncedBrowserEvents,
  Intervals,
  BrowserEvents,
  SessionSummaries,
};
Result<std::int64_t, DbError> count_user_rows(Pool& pool, UserRowCount what,
                                              std::string_view user_id);

struct IntervalStamp {
  std::string id;
  std::int64_t timestamp = 0;
  std::string application_name;
};

// The user's newest intervals not yet uploaded, newest first, at most `limit` of them.
Result<std::vector<IntervalStamp>, DbError> get_latest_unsynced_intervals(Pool& pool,
                                                                          std::string_view user_id,
                                                                          std::int64_t limit);

}  // namespace vl::db
