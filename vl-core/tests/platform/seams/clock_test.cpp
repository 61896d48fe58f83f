#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/fake/clock.h"

namespace vl::platform {
namespace {

using namespace std::chrono_literals;

// Sets the process's time zone for one test and puts the old one back.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

constexpr std::int64_t kNov14 = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
constexpr std::int64_t kJul22 = 1'690'000'000;  // 2023-07-22 04:26:40 UTC

TEST(SystemClock, LocalDateAndOffsetFollowTheTimeZone) {
  struct Case {
    const char* tz;
    std::int64_t at;
    const char* date;
    int offset;
  };
  const Case cases[] = {
      {"UTC0", kNov14, "2023-11-14", 0},
      {"IST-5:30", kNov14, "2023-11-15", 19'800},  // already past midnight
      {"EST5", kNov14, "2023-11-14", -18'000},
      {"EST5", kJul22, "2023-07-21", -18'000},  // not yet midnight
      {"CET-1CEST,M3.5.0,M10.5.0/3", kNov14, "2023-11-14", 3'600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kJul22, "2023-07-22", 7'200},  // summer time
      {"UTC0", -1, "1969-12-31", 0},
  };
  SystemClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " at " + std::to_string(c.at));
    TimeZone tz(c.tz);
    EXPECT_EQ(clock.local_date(c.at), c.date);
    EXPECT_EQ(clock.utc_offset_seconds(c.at), c.offset);
  }
}

TEST(SystemClock, ReadsTheSystemTime) {
  SystemClock clock;
  // The fine real-time clock: time() reads a coarse one that can lag a few milliseconds
  // behind it across the turn of a second.
  auto seconds_now = [] {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  const auto before = seconds_now();
  const UnixTime now = clock.now();
  const auto after = seconds_now();
  EXPECT_GE(now.seconds, before);
  EXPECT_LE(now.seconds, after);
  EXPECT_LT(now.nanos, 1'000'000'000u);
  EXPECT_EQ(now.millis() / 1000, now.seconds);

  const auto m1 = clock.monotonic();
  const auto m2 = clock.monotonic();
  EXPECT_LE(m1, m2);

  TimeZone tz("IST-5:30");
  EXPECT_EQ(clock.local_date(), clock.local_date(clock.now().seconds));
  EXPECT_EQ(clock.utc_offset_seconds(), 19'800);
}

TEST(FakeClock, IsTheProcessClockWhileItLives) {
  const Clock* system = &clock();
  {
    FakeClock fake;
    EXPECT_EQ(&clock(), &fake);
    EXPECT_EQ(clock().now(), (UnixTime{1'700'000'000, 0}));
    {
      FakeClock inner({5, 0});
      EXPECT_EQ(&clock(), &inner);
    }
    EXPECT_EQ(&clock(), &fake) << "the outer fake comes back";
  }
  EXPECT_EQ(&clock(), system);
}

TEST(FakeClock, MovesOnlyWhenToldAndNeverBackOnTheMonotonicClock) {
  FakeClock fake({kNov14, 900'000'000});
  const auto mono0 = fake.monotonic();

  fake.advance(1500ms);
  EXPECT_EQ(fake.now(), (UnixTime{kNov14 + 2, 400'000'000}));
  EXPECT_EQ(fake.monotonic() - mono0, 1500ms);

  // The wall clock is set back: the monotonic instant stays where it was.
  fake.advance(-10s);
  EXPECT_EQ(fake.now(), (UnixTime{kNov14 - 8, 400'000'000}));
  EXPECT_EQ(fake.monotonic() - mono0, 1500ms);

  fake.set({kNov14 - 9, 0});
  EXPECT_EQ(fake.now(), (UnixTime{kNov14 - 9, 0}));
  EXPECT_EQ(fake.monotonic() - mono0, 1500ms);
  fake.set({kNov14 + 1, 0});
  EXPECT_EQ(fake.monotonic() - mono0, 11500ms);
}

TEST(FakeClock, LocalDateUsesItsOwnOffset) {
  FakeClock fake({kNov14, 0}, 19'800);
  EXPECT_EQ(fake.local_date(), "2023-11-15");
  EXPECT_EQ(fake.utc_offset_seconds(), 19'800);
  fake.set_utc_offset(-18'000);
  EXPECT_EQ(fake.local_date(), "2023-11-14");
  EXPECT_EQ(fake.local_date(kJul22), "2023-07-21");
  EXPECT_EQ(fake.utc_offset_seconds(), -18'000);
  // The process's time zone plays no part.
  TimeZone tz("IST-5:30");
  EXPECT_EQ(clock().local_date(), "2023-11-14");
}

}  // namespace
}  // namespace vl::platform
