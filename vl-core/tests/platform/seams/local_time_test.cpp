#include "platform/local_time.h"

#include <gtest/gtest.h>

#include "platform/fake/clock.h"

namespace vl::platform {
namespace {

// 2026-12-14T23:50:07Z plus a fraction.
constexpr std::int64_t kLateEvening = 1'797'292'207;

struct Case {
  int offset;
  std::uint32_t nanos;
  const char* compact;
  const char* local;
  const char* utc;
  const char* zone;
  const char* day;
  const char* z;
};

TEST(LocalTime, TextsAtOffsetsAndAcrossTheDayChange) {
  const Case cases[] = {
      {0, 0, "20261214_235007", "2026-12-14T23:50:07+00:00", "2026-12-14T23:50:07+00:00", "+00:00",
       "2026-12-14", "+0000"},
      // +05:45 moves the local time into the next day.
      {5 * 3600 + 45 * 60, 120'000'000, "20261215_053507", "2026-12-15T05:35:07.120+05:45",
       "2026-12-14T23:50:07.120+00:00", "+05:45", "2026-12-15", "+0545"},
      {-(9 * 3600 + 30 * 60), 5'000, "20261214_142007", "2026-12-14T14:20:07.000005-09:30",
       "2026-12-14T23:50:07.000005+00:00", "-09:30", "2026-12-14", "-0930"},
      {-(9 * 3600 + 30 * 60), 123'456'789, "20261214_142007", "2026-12-14T14:20:07.123456789-09:30",
       "2026-12-14T23:50:07.123456789+00:00", "-09:30", "2026-12-14", "-0930"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    FakeClock clock({kLateEvening, c.nanos}, c.offset);
    const UnixTime t = clock.now();
    EXPECT_EQ(local_compact_stamp(t), c.compact);
    EXPECT_EQ(rfc3339_local(t), c.local);
    EXPECT_EQ(rfc3339_utc(t), c.utc);
    EXPECT_EQ(utc_offset_text(clock.utc_offset_seconds()), c.zone);
    EXPECT_EQ(local_day(t.seconds), c.day);
    EXPECT_EQ(format_local(t, "%z"), c.z);
    EXPECT_EQ(format_utc(t, "%Y-%m-%d %H:%M:%S"), "2026-12-14 23:50:07");
  }
}

TEST(LocalTime, OffsetWithSecondsShowsThemOnlyInTheZoneText) {
  EXPECT_EQ(utc_offset_text(-(0 * 3600 + 25 * 60 + 21)), "-00:25:21");
  EXPECT_EQ(utc_offset_text(3600), "+01:00");
  FakeClock clock({0, 0}, 25 * 60 + 21);
  EXPECT_EQ(rfc3339_local(clock.now()), "1970-01-01T00:25:21+00:25");
}

TEST(LocalTime, UnixSecondsClampsTimesBeforeTheEpoch) {
  FakeClock clock({-5, 0});
  EXPECT_EQ(unix_seconds(), 0u);
  clock.set({1'700'000'123, 999'000'000});
  EXPECT_EQ(unix_seconds(), 1'700'000'123u);
}

}  // namespace
}  // namespace vl::platform
