#pragma once

// The retry queue of intervals that could not be stored (failed_intervals).

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/error.h"
#include "db/failed_interval.h"
#include "db/pool.h"

namespace vl::db {

// Parked intervals whose retry time has come (next_retry_at <= now), oldest first failure
// first, at most `limit` of them.
Result<std::vector<FailedInterval>, DbError> get_due_failed_intervals(Pool& pool, std::int64_t now,
                                                                      std::int64_t limit);

// Removes a parked interval; an id that matches nothing is not an error.
Status<DbError> delete_failed_interval(Pool& pool, std::string_view id);

// Counts one more failed attempt of a parked interval and sets when it is due again.
Status<DbError> reschedule_failed_interval(Pool& pool, std::string_view id,
                                           std::int64_t next_retry_at);

}  // namespace vl::db
