#pragma once

#include <chrono>
#include <cstdint>

namespace vl::sync {

// Days from the start of the common era in the proleptic Gregorian calendar: 0001-01-01 is
// day 1 and 1970-01-01 day 719163.
std::int64_t days_from_ce(std::chrono::year_month_day date);

}  // namespace vl::sync

namespace vl::sync {

// A Unix time (seconds) that has a calendar date: years -262143 to 262142, the range the
// sync's date texts cover.
bool is_representable_time(std::int64_t unix_seconds);

}  // namespace vl::sync
