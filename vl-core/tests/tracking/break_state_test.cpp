#include "tracking/break_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fake/clock.h"
#include "state/cells.h"
#include "tracking/fake/services.h"

namespace vl::tracking {
namespace {

using Lines = std::vector<std::string>;

class BreakStateTest : public ::testing::Test {
 protected:
  ~BreakStateTest() override {
    state::BREAK_ACTIVE = false;
    BREAK_STARTED_AT = 0;
    BREAK_INTENDED_SECONDS = 0;
    state::TRACKING_ACTIVE = false;
    state::TRACKING_PAUSED = false;
    state::RECORDING_ACTIVE = false;
    state::RECORDING_PAUSED = false;
  }

  void start_break(std::uint64_t started_at, std::uint64_t intended) {
    state::BREAK_ACTIVE = true;
    BREAK_STARTED_AT = started_at;
    BREAK_INTENDED_SECONDS = intended;
    *CURRENT_BREAK_TYPE->lock() = "Lunch";
    *CURRENT_BREAK_REASON->lock() = "hungry";
    *BREAK_DB_ID->lock() = "break-1";
  }

  platform::FakeClock clock_{{1'700'000'000, 0}};
  console::Capture console_;
  FakeTrackingServices neighbours_;
};

TEST_F(BreakStateTest, ClearEmptiesTheBreakButLeavesTrackingAlone) {
  start_break(1'699'999'000, 900);
  state::TRACKING_ACTIVE = true;
  state::TRACKING_PAUSED = true;
  ASSERT_TRUE(is_on_break());

  clear_break_state();

  EXPECT_FALSE(is_on_break());
  EXPECT_EQ(break_elapsed_seconds(), 0u);
  EXPECT_EQ(BREAK_STARTED_AT, 0u);
  EXPECT_EQ(BREAK_INTENDED_SECONDS, 0u);
  EXPECT_EQ(*CURRENT_BREAK_TYPE->lock(), "");
  EXPECT_EQ(*CURRENT_BREAK_REASON->lock(), std::nullopt);
  EXPECT_EQ(*BREAK_DB_ID->lock(), "");
  EXPECT_TRUE(state::TRACKING_ACTIVE);
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_EQ(console_.out_lines(), Lines{"🧹 NATIVE: Break atomics cleared (DB row preserved)"});
  EXPECT_TRUE(neighbours_.calls().empty());
}

TEST_F(BreakStateTest, ElapsedSecondsNeverExceedTheIntendedLength) {
  const std::int64_t now = 1'700'000'000;
  struct Case {
    const char* name;
    bool active;
    std::uint64_t started_at;
    std::uint64_t intended;
    std::int64_t clock;
    std::uint64_t want;
  };
  const Case cases[] = {
      {"no break", false, now - 100, 900, now, 0},
      {"claimed, start not yet published", true, 0, 900, now, 0},
      {"intended length 0", true, now - 100, 0, now, 0},
      {"running", true, now - 100, 900, now, 100},
      {"just started", true, now, 900, now, 0},
      {"clock behind the start", true, now + 50, 900, now, 0},
      {"long after the intended end", true, now - 10'000, 900, now, 900},
      {"clock before 1970", true, now - 100, 900, -5, 0},
  };
  for (const Case& c : cases) {
    state::BREAK_ACTIVE = c.active;
    BREAK_STARTED_AT = c.started_at;
    BREAK_INTENDED_SECONDS = c.intended;
    clock_.set({c.clock, 0});
    EXPECT_EQ(break_elapsed_seconds(), c.want) << c.name;
  }
}

TEST_F(BreakStateTest, PauseAndResumeMoveTheRecordingOnlyWhenItRuns) {
  state::TRACKING_ACTIVE = false;  // a break start has ended tracking
  state::RECORDING_ACTIVE = true;

  pause_for_break();
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_TRUE(state::RECORDING_PAUSED);
  EXPECT_EQ(neighbours_.call_texts(), Lines{"stop_current_chunk"});

  resume_after_break();
  EXPECT_FALSE(state::TRACKING_PAUSED);
  EXPECT_FALSE(state::RECORDING_PAUSED);
  EXPECT_FALSE(state::TRACKING_ACTIVE) << "resuming never starts tracking";
  EXPECT_EQ(neighbours_.call_texts(), (Lines{"stop_current_chunk", "start_new_chunk"}));
  EXPECT_EQ(
      console_.out_lines(),
      (Lines{"⏸️ Screen recording paused", "⏸️ Tracking activities paused for break",
             "▶️ Screen recording resumed", "▶️ Tracking activities resumed after break"}));

  // Without a recording neither touches the recording cells.
  neighbours_.clear();
  console_.clear();
  state::RECORDING_ACTIVE = false;
  state::RECORDING_PAUSED = true;  // left from elsewhere; not ours to change
  pause_for_break();
  resume_after_break();
  EXPECT_TRUE(state::RECORDING_PAUSED);
  EXPECT_FALSE(state::TRACKING_PAUSED);
  EXPECT_TRUE(neighbours_.calls().empty());
  EXPECT_EQ(console_.out_lines(), (Lines{"⏸️ Tracking activities paused for break",
                                         "▶️ Tracking activities resumed after break"}));
}

// A recording that was not paused when the break ended gets no new chunk.
TEST_F(BreakStateTest, ResumeStartsAChunkOnlyForAPausedRecording) {
  state::RECORDING_ACTIVE = true;
  state::RECORDING_PAUSED = false;
  resume_after_break();
  EXPECT_TRUE(neighbours_.calls().empty());
  EXPECT_FALSE(state::RECORDING_PAUSED);
  EXPECT_TRUE(console_.contains("▶️ Screen recording resumed"));
}

}  // namespace
}  // namespace vl::tracking
