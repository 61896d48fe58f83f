#pragma once

// The sums behind today's live total: a user's logged interval seconds and closed break
// seconds whose start lies in [from, to) (Unix seconds).

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// Sum of interval_duration; 0 without rows.
Result<std::int64_t, DbError> sum_interval_seconds(Pool& pool, std::string_view user_id,
                                                   std::int64_t from, std::int64_t to);

// Sum of duration_seconds of the breaks that have ended; 0 without rows.
Result<std::int64_t, DbError> sum_closed_break_seconds(Pool& pool, std::string_view user_id,
                                                       std::int64_t from, std::int64_t to);

}  // namespace vl::db
