#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activity/logger/metrics/metrics.h"
#include "platform/console.h"
#include "platform/fake/clock.h"

namespace vl::activity::logger {
namespace {

using Names = std::vector<std::string>;

struct Counts {
  std::uint64_t keystrokes, clicks, moves;
};

class UnusualPatterns : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Capture quiet;
    clear_pattern_buffer();
  }

  // As the logger's tick does: record the interval, then test it.
  Names tick(Counts c) {
    push_pattern_sample(c.keystrokes, c.clicks, c.moves);
    return detect_unusual_patterns(c.keystrokes, c.clicks, c.moves);
  }
  Names ticks(const std::vector<Counts>& series) {
    Names last;
    for (const Counts& c : series) last = tick(c);
    return last;
  }
};

TEST_F(UnusualPatterns, CurrentIntervalTests) {
  struct Case {
    Counts counts;
    Names expected;
  };
  const Case cases[] = {
      {{0, 151, 0}, {"unusually_high_clicks", "long_period_clicks_no_moves"}},
      {{0, 150, 0}, {"long_period_clicks_no_moves"}},
      {{0, 31, 4}, {"long_period_clicks_no_moves"}},
      {{0, 31, 10}, {"high_clicks_relative_to_moves"}},  // 3.1 > 3.0
      {{0, 30, 1}, {}},
      {{0, 33, 11}, {}},  // exactly 3.0
      {{0, 300, 50}, {"unusually_high_clicks", "high_clicks_relative_to_moves"}},
      {{901, 0, 0}, {"unusually_high_keystrokes"}},
      {{900, 0, 0}, {}},
      {{1000, 200, 0},
       {"unusually_high_clicks", "unusually_high_keystrokes", "long_period_clicks_no_moves"}},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(tick(c.counts), c.expected)
        << c.counts.keystrokes << "/" << c.counts.clicks << "/" << c.counts.moves;
  }
}

TEST_F(UnusualPatterns, KeyboardWithoutMouseNeedsFiveIntervalsInARow) {
  const Counts typing{600, 0, 0};
  EXPECT_EQ(ticks({typing, typing, typing, typing}), Names{"unusually_consistent_keystrokes"});
  EXPECT_EQ(tick(typing),
            (Names{"long_period_keyboard_no_mouse", "unusually_consistent_keystrokes"}));

  // One mouse move among the newest five breaks the run.
  SetUp();
  EXPECT_EQ(ticks({typing, typing, {600, 0, 1}, typing, typing}),
            Names{"unusually_consistent_keystrokes"});
  // Heavy typing means more than 500 keystrokes.
  SetUp();
  Names at_limit = ticks({{500, 0, 0}, {500, 0, 0}, {500, 0, 0}, {500, 0, 0}, {500, 0, 0}});
  EXPECT_EQ(at_limit, Names{"unusually_consistent_keystrokes"});
}

TEST_F(UnusualPatterns, ConsistencyOverTheNewestFive) {
  struct Case {
    std::vector<std::uint64_t> clicks;
    bool consistent;
  };
  const Case cases[] = {
      {{20, 21, 22}, true},
      {{20, 21, 30}, false},               // only one close pair
      {{12, 12, 12}, false},               // nothing above the activity floor of 15
      {{20, 20}, false},                   // fewer than three samples
      {{11, 11, 11, 16}, true},            // pairs count above 10 ...
      {{10, 10, 10, 16}, false},           // ... not at 10
      {{95, 105, 95}, true},               // exactly 10 % apart
      {{20, 21, 22, 50, 90}, true},        // the run may lie anywhere in the five
      {{20, 21, 22, 50, 90, 200}, false},  // the sixth newest no longer counts
      {{40, 80, 40, 41, 42}, true},
      {{2147483648, 2147483648, 2147483648}, true},  // no overflow in the pair sum
  };
  for (const auto& c : cases) {
    SetUp();
    Names found;
    for (std::uint64_t clicks : c.clicks) found = tick({0, clicks, 1'000'000});
    bool consistent =
        std::find(found.begin(), found.end(), "unusually_consistent_clicks") != found.end();
    EXPECT_EQ(consistent, c.consistent) << ::testing::PrintToString(c.clicks);
  }
}

TEST_F(UnusualPatterns, KeystrokeAndMoveFloors) {
  EXPECT_EQ(ticks({{20, 0, 0}, {20, 0, 0}, {20, 0, 0}}), Names{});
  EXPECT_EQ(ticks({{21, 0, 0}, {21, 0, 0}, {21, 0, 0}}), Names{"unusually_consistent_keystrokes"});
  SetUp();
  EXPECT_EQ(ticks({{0, 0, 300}, {0, 0, 310}, {0, 0, 320}}), Names{"unusually_consistent_moves"});
  SetUp();
  EXPECT_EQ(ticks({{50, 20, 50}, {50, 20, 50}, {50, 20, 50}}),
            (Names{"unusually_consistent_clicks", "unusually_consistent_keystrokes",
                   "unusually_consistent_moves"}));
}

TEST_F(UnusualPatterns, BufferKeepsTheNewestTen) {
  platform::FakeClock clock({1'700'000'123, 0});
  for (std::uint64_t i = 1; i <= 11; ++i) push_pattern_sample(i, i, i);
  auto samples = pattern_buffer();
  ASSERT_EQ(samples.size(), 10u);
  EXPECT_EQ(samples.front(), (PatternSample{1'700'000'123, 2, 2, 2}));
  EXPECT_EQ(samples.back().clicks, 11u);

  push_pattern_sample(std::uint64_t{1} << 32 | 5, 0, 0);
  EXPECT_EQ(pattern_buffer().back().keystrokes, 0xFFFFFFFFu);

  clock.set({-5, 0});
  push_pattern_sample(1, 1, 1);
  EXPECT_EQ(pattern_buffer().back().timestamp, 0u);
}

TEST_F(UnusualPatterns, ClearEmptiesAndSaysSo) {
  ticks({{600, 0, 0}, {600, 0, 0}, {600, 0, 0}, {600, 0, 0}});
  console::Capture capture;
  clear_pattern_buffer();
  EXPECT_EQ(capture.out_lines(),
            std::vector<std::string>{"🔄 Pattern detection buffer cleared for new session"});
  EXPECT_TRUE(pattern_buffer().empty());
  // A new session's first intervals see nothing of the old one.
  EXPECT_EQ(tick({600, 0, 0}), Names{});
}

}  // namespace
}  // namespace vl::activity::logger
