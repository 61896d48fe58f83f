#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// The user's last-sync mark (Unix seconds); nothing when there is none or the stored text is not
// a whole number.
Result<std::optional<std::int64_t>, DbError> get_last_sync_timestamp(Pool& pool,
                                                                     std::string_view user_id);

// Reads a stored last-sync text: an optional sign, then digits only, within 64 bits.
std::optional<std::int64_t> parse_last_sync_value(std::string_view text);

}  // namespace vl::db
