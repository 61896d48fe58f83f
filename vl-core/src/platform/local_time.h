#pragma once

// Local and UTC time texts, read through the clock seam: the local offset at a time is
// platform::clock().utc_offset_seconds(t), so a FakeClock drives every text here.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vl::platform {

// Now in whole Unix seconds; a clock before 1970 counts as 0.
std::uint64_t unix_seconds();

// strftime over the local (or UTC) calendar time of t; %z gives the offset as "+0545".
std::string format_local(UnixTime t, std::string_view strftime_format);
std::string format_utc(UnixTime t, std::string_view strftime_format);

// "%Y%m%d_%H%M%S" in local time.
std::string local_compact_stamp(UnixTime t);

// "2026-12-14T17:46:07.120+05:45": the fraction with 3, 6 or 9 digits, the fewest that
// show it exactly, left out when zero; the offset in hours and minutes.
std::string rfc3339_local(UnixTime t);
// The same in UTC, the offset written "+00:00" (never "Z").
std::string rfc3339_utc(UnixTime t);

// "+HH:MM", followed by ":SS" only when the offset has seconds.
std::string utc_offset_text(int offset_seconds);

// The local calendar day of a Unix time, "%Y-%m-%d".
std::string local_day(std::int64_t unix_seconds);

}  // namespace vl::platform
