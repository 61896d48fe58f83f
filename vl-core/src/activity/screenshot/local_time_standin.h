#pragma once

// Temporary: the local-time helpers until the shared ones land; removed on merge.

#include <ctime>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vl::platform {

inline std::string format_local(UnixTime t, std::string_view format) {
  const std::time_t shifted =
      static_cast<std::time_t>(t.seconds + clock().utc_offset_seconds(t.seconds));
  std::tm tm{};
  ::gmtime_r(&shifted, &tm);
  char buf[128];
  const std::string f(format);
  const std::size_t n = std::strftime(buf, sizeof buf, f.c_str(), &tm);
  return std::string(buf, n);
}

inline std::string local_compact_stamp(UnixTime t) { return format_local(t, "%Y%m%d_%H%M%S"); }
inline std::string local_day(std::int64_t unix_seconds) {
  return format_local({unix_seconds, 0}, "%Y-%m-%d");
}

}  // namespace vl::platform
