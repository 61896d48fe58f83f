#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// Closes a break. An id that matches no break is not an error.
Status<DbError> update_break_end(Pool& pool, std::string_view break_id, std::int64_t end_time,
                                 std::int64_t duration_seconds, bool was_auto_ended);

}  // namespace vl::db
