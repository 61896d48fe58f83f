#include "state/cells.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/fake/clock.h"
#include "state/current_user.h"
#include "state/tracked_thread.h"
#include "state/uuid.h"

namespace vl::state {
namespace {

using namespace std::chrono_literals;

// 8-4-4-4-12 lower-case hex digits, version 4, variant 10xx.
bool is_uuid_v4(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    bool hex = (s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f');
    if (dash ? s[i] != '-' : !hex) return false;
  }
  return s[14] == '4' && std::string_view("89ab").find(s[19]) != std::string_view::npos;
}

class IntervalIdTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(clear_current_interval_id().ok()); }
  platform::FakeClock clock{{1'700'000'000, 0}};
};

TEST_F(IntervalIdTest, ReusedForFiftyNineSecondsAndRenewedAtSixty) {
  console::Capture capture;
  auto first = get_or_create_interval_id(false);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(is_uuid_v4(*first)) << *first;
  EXPECT_EQ(capture.out_lines(),
            std::vector<std::string>{"📊 Generated new interval ID: " + *first});
  EXPECT_EQ(INTERVAL_ID_SET_AT->load(), 1'700'000'000u);

  capture.clear();
  clock.advance(59s);
  EXPECT_EQ(*get_or_create_interval_id(false), *first);
  EXPECT_TRUE(capture.lines().empty());

  clock.advance(1s);
  auto renewed = get_or_create_interval_id(false);
  EXPECT_NE(*renewed, *first);
  EXPECT_EQ(INTERVAL_ID_SET_AT->load(), 1'700'000'060u);
}

TEST_F(IntervalIdTest, ForceAlwaysRenewsAndRestartsTheWindow) {
  auto first = *get_or_create_interval_id(false);
  clock.advance(30s);
  auto forced = *get_or_create_interval_id(true);
  EXPECT_NE(forced, first);
  clock.advance(59s);  // 89 s after the first id, 59 s after the forced one
  EXPECT_EQ(*get_or_create_interval_id(false), forced);
}

TEST_F(IntervalIdTest, ClearForgetsTheIdAndItsTime) {
  auto first = *get_or_create_interval_id(false);
  console::Capture capture;
  ASSERT_TRUE(clear_current_interval_id().ok());
  EXPECT_EQ(capture.out_lines(), std::vector<std::string>{"📊 Cleared current interval ID"});
  EXPECT_EQ(INTERVAL_ID_SET_AT->load(), 0u);
  EXPECT_NE(*get_or_create_interval_id(false), first);
}

TEST_F(IntervalIdTest, SetStoresTheIdWithTheCurrentTime) {
  console::Capture capture;
  ASSERT_TRUE(set_current_interval_id("given-id").ok());
  EXPECT_EQ(capture.out_lines(), std::vector<std::string>{"📊 Set current interval ID: given-id"});
  clock.advance(59s);
  EXPECT_EQ(*get_or_create_interval_id(false), "given-id");
}

TEST_F(IntervalIdTest, ClockBefore1970CountsAsZero) {
  clock.set({-5000, 0});
  ASSERT_TRUE(set_current_interval_id("early").ok());
  EXPECT_EQ(INTERVAL_ID_SET_AT->load(), 0u);
  // A stored time in the future (clock moved back) counts as no time elapsed.
  clock.set({1'700'000'000, 0});
  auto id = *get_or_create_interval_id(false);
  clock.set({1'600'000'000, 0});
  EXPECT_EQ(*get_or_create_interval_id(false), id);
}

TEST(IntervalId, ConcurrentCallersShareOneFreshId) {
  platform::FakeClock clock;
  ASSERT_TRUE(clear_current_interval_id().ok());
  console::Capture capture;
  std::vector<std::string> seen(8);
  {
    std::vector<std::jthread> callers;
    for (auto& s : seen) callers.emplace_back([&s] { s = *get_or_create_interval_id(false); });
  }
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(capture.out_lines().size(), 1u);
}

TEST(Uuid, VersionFourAndDistinct) {
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    auto id = new_uuid_v4();
    ASSERT_TRUE(is_uuid_v4(id)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 100u);
}

TEST(GlobalState, InitReportsAndCountersStore) {
  // Cells used before the start-up step hold their initial values.
  EXPECT_EQ(DAILY_TOTAL_SECONDS->load(), 0u);
  EXPECT_TRUE(TRACKED_DAY->lock()->empty());
  EXPECT_FALSE(LOGGED_IN->load());
  EXPECT_FALSE(CURRENT_USER->lock()->has_value());
  EXPECT_TRUE(TIME_TRACKING_DATA->lock()->total_project_times.empty());
  EXPECT_FALSE(APP_EXITING || TRACKING_ACTIVE || TRACKING_PAUSED || RECORDING_ACTIVE ||
               BREAK_ACTIVE);
  EXPECT_EQ(TRACKING_START_COUNT, 0u);

  console::Capture capture;
  init_global_state();
  EXPECT_EQ(capture.out_lines(),
            std::vector<std::string>{"📊 Global state initialized successfully"});

  set_daily_break_seconds(120);
  set_daily_total_seconds(3600);
  EXPECT_EQ(get_daily_break_seconds(), 120u);
  EXPECT_EQ(DAILY_TOTAL_SECONDS->load(), 3600u);
  set_daily_break_seconds(0);
  set_daily_total_seconds(0);
}

TEST(Guarded, TryLockFailsWhileHeld) {
  Guarded<int> cell(1);
  {
    auto held = cell.lock();
    bool other_got_it = true;
    std::thread([&] { other_got_it = cell.try_lock().has_value(); }).join();
    EXPECT_FALSE(other_got_it);
    *held = 2;
  }
  auto again = cell.try_lock();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(**again, 2);
}

TEST(TrackedThread, WaitUntilTellsWhetherTheFunctionReturned) {
  std::atomic<bool> release{false};
  TrackedThread t([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  EXPECT_FALSE(t.wait_until(std::chrono::steady_clock::now() + 20ms));
  release = true;
  EXPECT_TRUE(t.wait_until(std::chrono::steady_clock::now() + 10s));
  t.join();
  EXPECT_FALSE(t.joinable());
  EXPECT_TRUE(t.wait_until(std::chrono::steady_clock::now()));
}

TEST(TrackedThread, StopRequestReachesTheFunction) {
  TrackedThread t([](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
  });
  t.request_stop();
  EXPECT_TRUE(t.wait_until(std::chrono::steady_clock::now() + 10s));
  // Destroying a handle whose thread has ended needs no join by the owner.
}

}  // namespace
}  // namespace vl::state
