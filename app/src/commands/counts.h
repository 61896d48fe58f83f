#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "commands/mod.h"

namespace vl::commands {

// A required count of seconds: a non-negative whole number that the database can hold
// (at most the largest signed 64-bit value).
inline Result<std::uint64_t> count_arg(const Call& call, std::string_view key) {
  auto value = call.arg<std::uint64_t>(key);
  if (!value) return value;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (*value > kMax) {
    return Err{json::invalid_arg(
        call.command(), key,
        fmt::format("invalid value: integer `{}`, expected at most {}", *value, kMax))};
  }
  return value;
}

}  // namespace vl::commands
