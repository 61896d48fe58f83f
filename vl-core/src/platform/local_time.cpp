#include "platform/local_time.h"

#include <fmt/format.h>

#include <ctime>

namespace vl::platform {

namespace {

std::tm broken_down(std::int64_t shifted_seconds, int offset_seconds) {
  std::time_t t = static_cast<std::time_t>(shifted_seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  tm.tm_gmtoff = offset_seconds;
  tm.tm_isdst = 0;
  return tm;
}

std::string format_tm(const std::tm& tm, std::string_view strftime_format) {
  const std::string format(strftime_format);
  std::string out(64 + format.size() * 4, '\0');
  for (;;) {
    std::size_t n = std::strftime(out.data(), out.size(), format.c_str(), &tm);
    if (n > 0 || format.empty()) {
      out.resize(n);
      return out;
    }
    if (out.size() > 4096) return {};
    out.resize(out.size() * 2);
  }
}

std::string fraction(std::uint32_t nanos) {
  if (nanos == 0) return {};
  if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

std::string hours_minutes(int offset_seconds) {
  const char sign = offset_seconds < 0 ? '-' : '+';
  const int a = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  return fmt::format("{}{:02}:{:02}", sign, a / 3600, a / 60 % 60);
}

std::string rfc3339(UnixTime t, int offset_seconds) {
  std::tm tm = broken_down(t.seconds + offset_seconds, offset_seconds);
  return format_tm(tm, "%Y-%m-%dT%H:%M:%S") + fraction(t.nanos) + hours_minutes(offset_seconds);
}

}  // namespace

std::uint64_t unix_seconds() {
  const std::int64_t s = clock().now().seconds;
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string format_local(UnixTime t, std::string_view strftime_format) {
  const int offset = clock().utc_offset_seconds(t.seconds);
  return format_tm(broken_down(t.seconds + offset, offset), strftime_format);
}

std::string format_utc(UnixTime t, std::string_view strftime_format) {
  return format_tm(broken_down(t.seconds, 0), strftime_format);
}

std::string local_compact_stamp(UnixTime t) { return format_local(t, "%Y%m%d_%H%M%S"); }

std::string rfc3339_local(UnixTime t) { return rfc3339(t, clock().utc_offset_seconds(t.seconds)); }

std::string rfc3339_utc(UnixTime t) { return rfc3339(t, 0); }

std::string utc_offset_text(int offset_seconds) {
  std::string text = hours_minutes(offset_seconds);
  const int a = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  if (a % 60 != 0) text += fmt::format(":{:02}", a % 60);
  return text;
}

std::string local_day(std::int64_t unix_seconds) {
  return format_local(UnixTime{unix_seconds, 0}, "%Y-%m-%d");
}

}  // namespace vl::platform
