#include "activity/window/input_hooks.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/console.h"
#include "platform/desktop/fake/input.h"
#include "platform/fake/clock.h"

namespace vl::activity::window {
namespace {

using namespace std::chrono_literals;
using platform::desktop::FakeInputSource;
using platform::desktop::InputEvent;

class InputHooksTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(stop_input_hooks()); }

  void start() {
    ASSERT_TRUE(start_input_hooks(counters_));
    ASSERT_TRUE(wait_for_hooks_ready(2000));
  }

  platform::FakeClock clock_{{1'750'000'000, 0}};
  console::Capture console_;
  FakeInputSource source_;
  InputCountersPtr counters_ = std::make_shared<SharedInputCounters>();
};

TEST_F(InputHooksTest, CountsKeyDownsLeftAndRightClicksAndMovesOnly) {
  start();
  EXPECT_EQ(console_.out_lines(), (std::vector<std::string>{"✅ X11 hooks installed successfully"}));
  const std::pair<InputEvent, InputCounters> cases[] = {
      {InputEvent::KeyDown, {0, 0, 1, 0}},          {InputEvent::LeftButtonDown, {1, 0, 0, 0}},
      {InputEvent::RightButtonDown, {1, 0, 0, 0}},  {InputEvent::Move, {0, 1, 0, 0}},
      {InputEvent::SystemKeyDown, {0, 0, 0, 0}},    {InputEvent::KeyUp, {0, 0, 0, 0}},
      {InputEvent::MiddleButtonDown, {0, 0, 0, 0}}, {InputEvent::OtherButtonDown, {0, 0, 0, 0}},
      {InputEvent::ButtonUp, {0, 0, 0, 0}},         {InputEvent::Wheel, {0, 0, 0, 0}},
  };
  for (const auto& [event, want] : cases) {
    ASSERT_TRUE(source_.send(event));
    const InputCounters got = counters_->take();
    EXPECT_EQ(got.clicks, want.clicks) << static_cast<int>(event);
    EXPECT_EQ(got.moves, want.moves) << static_cast<int>(event);
    EXPECT_EQ(got.keystrokes, want.keystrokes) << static_cast<int>(event);
  }
}

TEST_F(InputHooksTest, LastInputIsTheClockOfTheLastCountedEvent) {
  start();
  source_.send(InputEvent::KeyDown);
  EXPECT_EQ(counters_->snapshot().last_input, 1'750'000'000u);
  clock_.advance(5s);
  source_.send(InputEvent::Wheel);  // not counted: last_input stays
  EXPECT_EQ(counters_->snapshot().last_input, 1'750'000'000u);
  source_.send(InputEvent::Move);
  const InputCounters taken = counters_->take();
  EXPECT_EQ(taken.last_input, 1'750'000'005u);
  EXPECT_EQ(counters_->snapshot().last_input, 1'750'000'005u) << "take keeps last_input";
  EXPECT_EQ(counters_->snapshot().moves, 0u);

  clock_.set({-10, 0});  // before 1970
  source_.send(InputEvent::KeyDown);
  EXPECT_EQ(counters_->snapshot().last_input, 0u);
  counters_->reset();
  const InputCounters zero = counters_->snapshot();
  EXPECT_EQ(zero.keystrokes + zero.last_input, 0u);
}

TEST_F(InputHooksTest, AnEventWhileTheCountersAreHeldIsLost) {
  start();
  {
    auto held = counters_->hold();
    std::thread([&] { source_.send(InputEvent::KeyDown); }).join();  // must not wait
  }
  source_.send(InputEvent::KeyDown);
  EXPECT_EQ(counters_->take().keystrokes, 1u);
}

TEST_F(InputHooksTest, ASecondStartOnlyWarns) {
  start();
  auto other = std::make_shared<SharedInputCounters>();
  console_.clear();
  EXPECT_TRUE(start_input_hooks(other));
  EXPECT_EQ(console_.out_lines(), (std::vector<std::string>{"⚠️ Hooks already installed"}));
  EXPECT_EQ(source_.install_count(), 1);
  source_.send(InputEvent::KeyDown);
  EXPECT_EQ(counters_->snapshot().keystrokes, 1u) << "still counting into the first counters";
  EXPECT_EQ(other->snapshot().keystrokes, 0u);
}

TEST_F(InputHooksTest, ReadyAtOnceWhenInstalledEvenWithNoTimeout) {
  EXPECT_FALSE(wait_for_hooks_ready(0));
  start();
  EXPECT_TRUE(wait_for_hooks_ready(0));
}

TEST_F(InputHooksTest, AFailedInstallReportsAndTimesOutAndCanBeRetried) {
  source_.fail_install("Failed to install mouse hook");
  ASSERT_TRUE(start_input_hooks(counters_));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_hooks_ready(100));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  EXPECT_FALSE(hooks_installed());
  EXPECT_EQ(console_.err_lines(), (std::vector<std::string>{"Failed to install mouse hook",
                                                            "❌ Failed to install hooks"}));
  EXPECT_FALSE(source_.send(InputEvent::KeyDown));

  EXPECT_TRUE(stop_input_hooks());
  source_.fail_install({});
  FakeInputSource working;  // replaces the failing one
  ASSERT_TRUE(start_input_hooks(counters_));
  ASSERT_TRUE(wait_for_hooks_ready(2000));
  EXPECT_EQ(working.install_count(), 1);
  working.send(InputEvent::Move);
  EXPECT_EQ(counters_->snapshot().moves, 1u);
  EXPECT_TRUE(stop_input_hooks());
}

TEST_F(InputHooksTest, StoppingRemovesTheHooksAndStopsCounting) {
  start();
  ASSERT_TRUE(stop_input_hooks());
  EXPECT_FALSE(hooks_installed());
  EXPECT_FALSE(source_.installed());
  count_input_event(InputEvent::KeyDown);  // a late event with no counters set
  EXPECT_EQ(counters_->snapshot().keystrokes, 0u);
  EXPECT_TRUE(console_.contains("✅ X11 hooks removed"));
}

}  // namespace
}  // namespace vl::activity::window
