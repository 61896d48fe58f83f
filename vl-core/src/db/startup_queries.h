#pragma once

// Repairs the start-up makes to what an earlier run may have left behind.

#include <cstdint>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// Deletes the intervals stored without a session id; answers how many went.
Result<std::int64_t, SqlError> delete_malformed_intervals(Pool& pool);

// Closes the visits a crash left open: every "visit_started" event of a session whose summary
// has no end time, that has no "visit_ended" event of its own and was never closed before,
// gets the seconds from its start to `now` (at most 3600) as its duration and is marked
// unsynced. Answers how many visits it closed.
Result<std::int64_t, SqlError> close_orphaned_browser_visits(Pool& pool, std::int64_t now);

}  // namespace vl::db
