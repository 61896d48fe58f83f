#include "activity/lock_screen/lock_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "activity/logger/mod.h"
#include "platform/console.h"
#include "platform/desktop/fake/screen_state.h"
#include "platform/fake/clock.h"
#include "rt/runtime.h"
#include "state/cells.h"
#include "state/periods.h"

namespace vl::activity::lock_screen {
namespace {

using namespace std::chrono_literals;
using platform::desktop::DisplayPower;

class LockPollTest : public ::testing::Test {
 protected:
  LockPollTest() {
    state::TRACKING_ACTIVE = true;
    state::TRACKING_PAUSED = false;
    state::RECORDING_ACTIVE = false;
    state::RECORDING_PAUSED = false;
    state::BREAK_ACTIVE = false;
    state::APP_EXITING = false;
    logger::LAST_LOG_TIMESTAMP = 5;
    install_recording_calls([this] { chunks.push_back("start"); },
                            [this] { chunks.push_back("stop"); });
  }
  ~LockPollTest() override {
    install_recording_calls({}, {});
    platform::desktop::note_display_power(DisplayPower::On);
    state::TRACKING_ACTIVE = false;
  }

  void lock(bool locked) { screen.set_screen_saver(locked); }

  platform::desktop::FakeScreenStateSource screen;
  platform::FakeClock clock{{1'700'000'000, 0}};
  std::vector<std::string> chunks;
  LockPoll poll;
};

TEST_F(LockPollTest, LockPausesAndUnlockResumesFromTheUnlockTime) {
  console::Capture capture;
  lock(true);
  EXPECT_EQ(poll.step(), LockPoll::Turn::Continue);
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_TRUE(poll.was_locked());
  poll.step();  // still locked: nothing more
  clock.advance(600s);
  lock(false);
  poll.step();
  EXPECT_FALSE(state::TRACKING_PAUSED);
  EXPECT_EQ(logger::LAST_LOG_TIMESTAMP, 1'700'000'600u);
  EXPECT_EQ(capture.out_lines(),
            (std::vector<std::string>{"🔒 NATIVE: Screen locked — pausing tracking",
                                      "🔓 NATIVE: Screen unlocked — resuming tracking",
                                      "🕐 NATIVE: LAST_LOG_TIMESTAMP reset to wake time "
                                      "(1700000600)"}));
  EXPECT_TRUE(chunks.empty());
}

TEST_F(LockPollTest, DisplayOffCountsAsLockedDimmedAsOn) {
  console::Capture capture;
  platform::desktop::note_display_power(DisplayPower::Dimmed);
  poll.step();
  EXPECT_FALSE(state::TRACKING_PAUSED);
  platform::desktop::note_display_power(DisplayPower::Off);
  poll.step();
  EXPECT_TRUE(state::TRACKING_PAUSED);
  platform::desktop::note_display_power(DisplayPower::On);
  poll.step();
  EXPECT_FALSE(state::TRACKING_PAUSED);
}

TEST_F(LockPollTest, AManualPauseSurvivesALockAndUnlock) {
  state::TRACKING_PAUSED = true;
  console::Capture capture;
  lock(true);
  poll.step();
  lock(false);
  poll.step();
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_EQ(logger::LAST_LOG_TIMESTAMP, 1'700'000'000u);
}

TEST_F(LockPollTest, RecordingPausedByTheLockResumesWithANewChunk) {
  state::RECORDING_ACTIVE = true;
  console::Capture capture;
  lock(true);
  poll.step();
  EXPECT_TRUE(state::RECORDING_PAUSED);
  lock(false);
  poll.step();
  EXPECT_FALSE(state::RECORDING_PAUSED);
  EXPECT_EQ(chunks, (std::vector<std::string>{"stop", "start"}));
  EXPECT_TRUE(capture.contains("⏸️ Screen recording paused"));
  EXPECT_TRUE(capture.contains("▶️ Screen recording resumed"));

  // Recording paused before the lock (by a break or by hand) stays paused.
  chunks.clear();
  state::RECORDING_PAUSED = true;
  lock(true);
  poll.step();
  lock(false);
  poll.step();
  EXPECT_TRUE(state::RECORDING_PAUSED);
  EXPECT_EQ(chunks, std::vector<std::string>{"stop"});
}

TEST_F(LockPollTest, BreaksAndInactiveTracking) {
  console::Capture capture;
  state::BREAK_ACTIVE = true;
  lock(true);
  poll.step();
  EXPECT_FALSE(poll.was_locked());
  EXPECT_FALSE(state::TRACKING_PAUSED);
  // The break ends while still locked: the next turn pauses as for a fresh lock.
  state::BREAK_ACTIVE = false;
  poll.step();
  EXPECT_TRUE(state::TRACKING_PAUSED);

  state::TRACKING_ACTIVE = false;
  lock(false);
  poll.step();
  EXPECT_TRUE(capture.contains("🔓 NATIVE: Screen unlocked — tracking not active, skipping resume"));
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_EQ(logger::LAST_LOG_TIMESTAMP, 1'700'000'000u);
}

TEST_F(LockPollTest, EndsWhenTheProgramExits) {
  state::APP_EXITING = true;
  EXPECT_EQ(poll.step(), LockPoll::Turn::End);
  state::APP_EXITING = false;
}

// Two starts of tracking leave one poll: a lock is announced once.
TEST_F(LockPollTest, OnePollHoweverOftenTrackingStarts) {
  state::ScopedPeriods fast(state::fast_periods());
  rt::Runtime runtime("lock-test", 2);
  console::Capture capture;
  auto start = []() -> rt::Task<void> {
    start_lock_screen_monitor();
    start_lock_screen_monitor();
    co_return;
  };
  ASSERT_TRUE(rt::spawn(runtime, start()).wait().ok());
  lock(true);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!state::TRACKING_PAUSED && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(50ms);  // many poll periods: a second poll would have spoken
  int locks = 0;
  for (const auto& line : capture.out_lines())
    if (line == "🔒 NATIVE: Screen locked — pausing tracking") ++locks;
  EXPECT_EQ(locks, 1);
  state::APP_EXITING = true;
  runtime.shutdown();
  state::APP_EXITING = false;
}

}  // namespace
}  // namespace vl::activity::lock_screen
