#include "cleanup/exit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "exit_steps_fake.h"
#include "platform/console.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "state/cells.h"
#include "testing/temp_dir.h"

namespace vl::cleanup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state::APP_EXITING = false;
    state::TRACKING_ACTIVE = true;
    state::RECORDING_ACTIVE = false;
  }
  void TearDown() override { state::BACKGROUND_THREADS->lock()->clear(); }

  testing::TempDir dir;
  platform::FakePaths paths{dir / "bin", dir / "share", dir / "tmp"};
  platform::FakeEnv env{{{"API_BASE_URL", "https://api.example.com"}}};
  RecordingExitSteps steps;
};

std::vector<std::string> without_debug_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const auto& l : lines)
    if (l.rfind("🐛", 0) != 0) kept.push_back(l);
  return kept;
}

TEST_F(ExitTest, NothingRunning) {
  console::Capture capture;
  cleanup_on_exit();
  EXPECT_EQ(
      without_debug_lines(capture.out_lines()),
      (std::vector<std::string>{"🧹 Performing cleanup on exit...", "📊 Ending logger session...",
                                "💾 Saving time tracking data...",
                                "🧵 Waiting for threads to finish...", "✅ Cleanup completed"}));
  EXPECT_TRUE(without_debug_lines(capture.err_lines()).empty());
  EXPECT_EQ(steps.calls(),
            (std::vector<std::string>{"end_session_safely", "cleanup_save_time_tracking",
                                      "finish_screen_recording"}));
  EXPECT_TRUE(state::APP_EXITING);
  EXPECT_FALSE(state::TRACKING_ACTIVE);
}

TEST_F(ExitTest, ActiveRecordingIsStoppedFirst) {
  state::RECORDING_ACTIVE = true;
  console::Capture capture;
  cleanup_on_exit();
  EXPECT_TRUE(capture.contains("🎥 Stopping screen recording..."));
  EXPECT_FALSE(state::RECORDING_ACTIVE);
  EXPECT_EQ(steps.calls(),
            (std::vector<std::string>{"stop_screen_recording", "end_session_safely",
                                      "cleanup_save_time_tracking", "finish_screen_recording"}));
}

// A thread that ignores stop requests until the test lets it go.
struct Stuck {
  std::atomic<bool> release{false};
  std::atomic<int> ended{0};

  state::TrackedThread start() {
    return state::TrackedThread([this] {
      while (!release) std::this_thread::sleep_for(1ms);
      ++ended;
    });
  }
  void finish(int count) {
    release = true;
    while (ended < count) std::this_thread::sleep_for(1ms);
  }
};

TEST_F(ExitTest, ThreadsThatEndAreJoinedAndTheRestLeftRunningAfterTheBudget) {
  Stuck stuck;
  std::atomic<bool> quick_ran{false};
  {
    auto list = state::BACKGROUND_THREADS->lock();
    list->emplace_back([&] { quick_ran = true; });
    // Ends only when asked to stop.
    list->emplace_back([](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    });
    list->push_back(stuck.start());
    list->push_back(stuck.start());
  }
  // The quick one has ended before the join (a loaded machine may not have run it yet); the
  // budget leaves the one that ends on request time to see the request.
  while (!quick_ran) std::this_thread::sleep_for(1ms);
  console::Capture capture;
  JoinReport report = join_background_threads(1s);
  EXPECT_FALSE(report.skipped);
  EXPECT_EQ(report.joined, 2u);
  EXPECT_EQ(report.detached, 2u);
  EXPECT_TRUE(quick_ran);
  EXPECT_EQ(capture.err_lines(),
            std::vector<std::string>{"⚠️ Timeout waiting for threads, forcing exit"});
  EXPECT_TRUE(state::BACKGROUND_THREADS->lock()->empty());
  stuck.finish(2);
}

// The full clean-up with its own 5 s budget: a thread that never ends does not keep the
// process from finishing.
TEST_F(ExitTest, CleanUpFinishesDespiteAThreadThatDoesNotEnd) {
  Stuck stuck;
  state::BACKGROUND_THREADS->lock()->push_back(stuck.start());
  console::Capture capture;
  cleanup_on_exit();
  EXPECT_TRUE(capture.contains("⚠️ Timeout waiting for threads, forcing exit"));
  EXPECT_EQ(capture.out_lines().back(), "✅ Cleanup completed");
  stuck.finish(1);
}

TEST_F(ExitTest, ThreadListHeldElsewhereIsSkipped) {
  std::atomic<bool> holding{false}, done{false};
  std::jthread holder([&] {
    auto list = state::BACKGROUND_THREADS->lock();
    list->emplace_back([] {});
    holding = true;
    while (!done) std::this_thread::sleep_for(1ms);
  });
  while (!holding) std::this_thread::sleep_for(1ms);

  EXPECT_TRUE(join_background_threads(1s).skipped);
  console::Capture capture;
  cleanup_on_exit();
  EXPECT_TRUE(capture.contains("✅ Cleanup completed"));
  done = true;
  holder.join();
  EXPECT_EQ(state::BACKGROUND_THREADS->lock()->size(), 1u);
}

TEST_F(ExitTest, ConcurrentAndRepeatedCallsJoinEachThreadOnce) {
  state::RECORDING_ACTIVE = true;
  std::atomic<int> ran{0};
  {
    auto list = state::BACKGROUND_THREADS->lock();
    for (int i = 0; i < 16; ++i)
      list->emplace_back([&ran](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        ++ran;
      });
  }
  console::Capture capture;
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i) callers.emplace_back([] { cleanup_on_exit(); });
  }
  cleanup_on_exit();
  EXPECT_EQ(ran, 16);
  auto calls = steps.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop_screen_recording"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "end_session_safely"), 5);
  EXPECT_TRUE(state::BACKGROUND_THREADS->lock()->empty());
}

}  // namespace
}  // namespace vl::cleanup
