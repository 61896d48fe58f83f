#include "sync/calendar.h"

namespace vl::sync {

namespace {
constexpr std::int64_t kUnixEpochDay = 719163;
}

std::int64_t days_from_ce(std::chrono::year_month_day date) {
  return std::chrono::sys_days(date).time_since_epoch().count() + kUnixEpochDay;
}

}  // namespace vl::sync
