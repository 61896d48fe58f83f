#include "sync/calendar.h"

namespace vl::sync {

namespace {
constexpr std::int64_t kUnixEpochDay = 719163;
}

std::int64_t days_from_ce(std::chrono::year_month_day date) {
  return std::chrono::sys_days(date).time_since_epoch().count() + kUnixEpochDay;
}

}  // namespace vl::sync

namespace vl::sync {

bool is_representable_time(std::int64_t unix_seconds) {
  // Days since 1970-01-01 of a proleptic Gregorian date, for years beyond std::chrono::year.
  constexpr auto days_from_civil = [](std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
  };
  constexpr std::int64_t kDay = 86'400;
  constexpr std::int64_t first = days_from_civil(-262143, 1, 1);
  constexpr std::int64_t last = days_from_civil(262142, 12, 31);
  // Floor division: a time before the epoch belongs to the day it starts in.
  std::int64_t day = unix_seconds / kDay;
  if (unix_seconds % kDay < 0) --day;
  return day >= first && day <= last;
}

}  // namespace vl::sync
