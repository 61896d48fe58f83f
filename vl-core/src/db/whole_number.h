#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vl::db {

// Reads a stored text that holds a whole number (the last-sync mark, user and organisation
// ids): an optional sign, then digits only, within 64 bits; nothing for any other text.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace vl::db
