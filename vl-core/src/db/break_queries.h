#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "db/break_records.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// The user's newest break without an end time, if any.
Result<std::optional<OpenBreak>, DbError> get_open_break(Pool& pool, std::string_view user_id);

// Closes a break. An id that matches no break is not an error.
Status<DbError> update_break_end(Pool& pool, std::string_view break_id, std::int64_t end_time,
                                 std::int64_t duration_seconds, bool was_auto_ended);

}  // namespace vl::db
