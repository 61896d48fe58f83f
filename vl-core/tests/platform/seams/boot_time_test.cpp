#include "platform/boot_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "platform/fake/clock.h"
#include "testing/temp_dir.h"

namespace vl::platform {
namespace {

std::int64_t seconds_since_boot() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec;
}

TEST(BootTime, KernelBootTimeWins) {
  testing::TempDir proc;
  proc.write("stat", "cpu  1 2 3 4\nintr 5\nctxt 6\nbtime 1699990000\nprocesses 7\n");
  FakeClock clock({1'800'000'000, 0});
  EXPECT_EQ(system_boot_time(proc.path()), 1'699'990'000u) << "the clock plays no part";
  EXPECT_EQ(system_boot_time(proc.path()), 1'699'990'000u);
}

TEST(BootTime, RealKernelBootTimeIsNowLessTheUptime) {
  const auto boot = static_cast<std::int64_t>(system_boot_time());
  const std::int64_t expected = clock().now().seconds - seconds_since_boot();
  // The kernel rounds its own figure; a few seconds either way is the same boot.
  EXPECT_NEAR(static_cast<double>(boot), static_cast<double>(expected), 5.0);
  EXPECT_EQ(system_boot_time(), static_cast<std::uint64_t>(boot)) << "stable between calls";
}

TEST(BootTime, WithoutTheKernelsFigureTheClockLessTheUptimeNeverBeforeTheEpoch) {
  testing::TempDir proc;
  proc.write("stat", "cpu  1 2 3 4\nbtime x\n");
  struct Case {
    std::int64_t now;
    bool zero;
  };
  for (const Case c :
       {Case{1'800'000'000, false}, Case{-86'400, true}, Case{0, true}, Case{1, true}}) {
    FakeClock clock({c.now, 0});
    const std::uint64_t boot = system_boot_time(proc.path());
    if (c.zero) {
      EXPECT_EQ(boot, 0u) << c.now;
    } else {
      EXPECT_NEAR(static_cast<double>(boot), static_cast<double>(c.now - seconds_since_boot()),
                  2.0);
    }
  }
  FakeClock clock({1'800'000'000, 0});
  EXPECT_NE(system_boot_time(proc.path() / "missing"), 0u) << "no stat file at all";
}

}  // namespace
}  // namespace vl::platform
