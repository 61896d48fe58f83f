#include "commands/shutdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "commands/mod.h"
#include "commands/table.h"
#include "fake_app_handle.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/periods.h"
#include "sync/auto_sync.h"
#include "sync/on_demand.h"
#include "sync/service.h"
#include "sync_call.h"
#include "testing/temp_dir.h"
#include "tracking/break_state.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;

// The steps of the other subsystems, recorded in the order they ran.
class Steps {
 public:
  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  ShutdownSteps steps() {
    ShutdownSteps steps;
    steps.stop_tracking = [this]() -> rt::Task<Result<std::string>> {
      record("stop_tracking");
      if (stop_hangs) co_await rt::sleep(60s);
      if (stop_error) co_return Err{std::string(stop_error)};
      // As the real stop: only one caller clears the flag.
      bool expected = true;
      if (!state::TRACKING_ACTIVE.compare_exchange_strong(expected, false))
        co_return std::string("Already stopped");
      record("tracking_stopped");
      co_return std::string("Tracking stopped");
    };
    steps.save_daily_totals = [this]() -> Status<> {
      record("save_daily_totals");
      if (save_error) return Err{std::string(save_error)};
      return ok_unit;
    };
    steps.end_session = [this] { record("end_session"); };
    return steps;
  }

  const char* stop_error = nullptr;
  const char* save_error = nullptr;
  bool stop_hangs = false;

 private:
  void record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

class Shutdown : public ::testing::Test {
 protected:
  Shutdown() {
    periods_.shutdown_sync_wait = 2s;
    periods_.shutdown_sync_step = 20ms;
    periods_.graceful_shutdown_limit = 20s;
    state::TRACKING_ACTIVE.store(false);
    sync::AUTO_SYNC_ACTIVE.store(true);
    sync::PENDING_SYNCS.store(0);
  }
  ~Shutdown() override { sync::PENDING_SYNCS.store(0); }

  void tray_quit_and_wait() {
    ScopedShutdownSteps installed(steps_.steps());
    state::ScopedPeriods scoped(periods_);
    auto handle = rt::spawn(runtime_, tray_quit(app_));
    ASSERT_TRUE(handle.wait().ok());
  }

  // Indexes of the lines holding each text, in one list (-1: missing).
  std::vector<long> positions(const std::vector<std::string>& texts) const {
    const auto lines = console_.out_lines();
    std::vector<long> at;
    for (const auto& text : texts) {
      auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
      });
      at.push_back(it == lines.end() ? -1 : it - lines.begin());
    }
    return at;
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "bin", dir_ / "share", dir_ / "tmp"};
  state::Periods periods_ = state::fast_periods();
  console::Capture console_;
  rt::Runtime runtime_{"shutdown-test", 2};
  Steps steps_;
  FakeAppHandle app_;
};

TEST_F(Shutdown, TrayQuitRunsTheStepsInOrderAndExitsWithZero) {
  state::TRACKING_ACTIVE.store(true);
  tray_quit_and_wait();

  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"stop_tracking", "tracking_stopped",
                                                      "save_daily_totals", "end_session"}));
  const auto at =
      positions({"🔄 Starting graceful shutdown sequence...",
                 "✅ Final sync completed: App ready for shutdown (sync failed)",
                 "✅ Graceful shutdown sequence completed", "✅ Graceful shutdown completed",
                 "🧹 Performing cleanup on exit...", "✅ Cleanup completed"});
  for (std::size_t i = 0; i < at.size(); ++i) {
    EXPECT_GE(at[i], 0) << i;
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << i;
    }
  }
  EXPECT_TRUE(state::APP_EXITING.load());
  EXPECT_FALSE(sync::AUTO_SYNC_ACTIVE.load());
  EXPECT_FALSE(state::TRACKING_ACTIVE.load());
  EXPECT_EQ(app_.exit_codes(), std::vector<int>{0});
  // The windows stay as they are.
  EXPECT_TRUE(app_.operations() == std::vector<std::string>{"request_exit"});
  EXPECT_TRUE(app_.events().empty());
}

// A break taken while tracking was off ends with the quit all the same: its state is
// cleared (the row stays open for the next start-up's check), before any other step.
TEST_F(Shutdown, AQuitDuringABreakWithoutTrackingClearsTheBreak) {
  state::BREAK_ACTIVE.store(true);
  tracking::BREAK_STARTED_AT.store(1'700'000'000);
  *tracking::BREAK_DB_ID->lock() = "break-7";
  tray_quit_and_wait();
  EXPECT_FALSE(tracking::is_on_break());
  EXPECT_EQ(*tracking::BREAK_DB_ID->lock(), "");
  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"save_daily_totals", "end_session"}));
  const auto at = positions({"🧹 NATIVE: Break atomics cleared (DB row preserved)",
                             "✅ Graceful shutdown sequence completed"});
  EXPECT_GE(at[0], 0);
  EXPECT_LT(at[0], at[1]);
}

TEST_F(Shutdown, StepFailuresAreReportedAndTheSequenceGoesOn) {
  struct Case {
    bool tracking;
    const char* stop_error;
    const char* save_error;
    std::vector<std::string> calls;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {false, nullptr, nullptr, {"save_daily_totals", "end_session"}, {}},
      {true,
       "Not currently tracking",
       "database is locked",
       {"stop_tracking", "save_daily_totals", "end_session"},
       {"⚠️ Failed to stop tracking: Not currently tracking",
        "⚠️ Failed to save time tracking data: database is locked"}},
  };
  for (const Case& c : cases) {
    Steps steps;
    steps.stop_error = c.stop_error;
    steps.save_error = c.save_error;
    console_.clear();
    state::TRACKING_ACTIVE.store(c.tracking);
    {
      ScopedShutdownSteps installed(steps.steps());
      state::ScopedPeriods scoped(periods_);
      auto handle = rt::spawn(runtime_, graceful_shutdown(app_));
      auto outcome = handle.wait();
      ASSERT_TRUE(outcome.ok());
      EXPECT_TRUE(outcome->ok());
    }
    EXPECT_EQ(steps.calls(), c.calls);
    // The shutdown's own warnings (the final sync reports its failure in its own lines).
    std::vector<std::string> warnings;
    for (const auto& line : console_.err_lines())
      if (line.starts_with("⚠️")) warnings.push_back(line);
    EXPECT_EQ(warnings, c.errors);
    EXPECT_TRUE(console_.contains("✅ Graceful shutdown sequence completed"));
  }
  EXPECT_TRUE(app_.exit_codes().empty()) << "the sequence alone never exits";
}

TEST_F(Shutdown, FinalSyncIsCutAtItsLimitWhileAnotherSyncRuns) {
  // Another sync that never ends holds the wait to its bound, and the sync service held
  // elsewhere keeps the final sync from finishing after it.
  sync::PENDING_SYNCS.store(1);
  auto held = sync::SYNC_SERVICE->try_write();
  ASSERT_TRUE(held.has_value());
  periods_.shutdown_sync_wait = 300ms;
  state::TRACKING_ACTIVE.store(true);
  tray_quit_and_wait();
  held.reset();

  EXPECT_TRUE(console_.contains("⏰ Final sync timeout"));
  EXPECT_FALSE(console_.contains("✅ Final sync completed"));
  const auto err = console_.err_lines();
  EXPECT_NE(std::find(err.begin(), err.end(), "⏰ Final sync timeout"), err.end());
  // Tracking is still stopped and the totals still saved.
  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"stop_tracking", "tracking_stopped",
                                                      "save_daily_totals", "end_session"}));
  EXPECT_EQ(app_.exit_codes(), std::vector<int>{0});
}

TEST_F(Shutdown, WholeSequenceIsCutAtItsLimitAndTheExitFollows) {
  periods_.graceful_shutdown_limit = 400ms;
  steps_.stop_hangs = true;
  state::TRACKING_ACTIVE.store(true);
  tray_quit_and_wait();
  EXPECT_TRUE(console_.contains("⏰ Shutdown timeout - forcing exit"));
  EXPECT_FALSE(console_.contains("✅ Graceful shutdown completed"));
  EXPECT_EQ(steps_.calls(), std::vector<std::string>{"stop_tracking"});
  EXPECT_TRUE(console_.contains("🧹 Performing cleanup on exit..."));
  EXPECT_EQ(app_.exit_codes(), std::vector<int>{0});

  // From the page: the same, silently, and the answer is null.
  console_.clear();
  Steps page_steps;
  page_steps.stop_hangs = true;
  state::TRACKING_ACTIVE.store(true);
  ScopedShutdownSteps installed(page_steps.steps());
  state::ScopedPeriods scoped(periods_);
  Managed managed;
  Dispatcher dispatcher(app_command_table(), managed, app_, runtime_);
  Answer answer = call_and_wait(dispatcher, "quit_app", "{}", std::chrono::seconds(60));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->text, "null");
  EXPECT_FALSE(console_.contains("⏰ Shutdown timeout"));
  EXPECT_TRUE(console_.contains("✅ Cleanup completed"));
  EXPECT_EQ(app_.exit_codes(), (std::vector<int>{0, 0}));
}

TEST_F(Shutdown, ParallelQuitsEachRunToTheExitAndStopTrackingOnce) {
  state::TRACKING_ACTIVE.store(true);
  ScopedShutdownSteps installed(steps_.steps());
  state::ScopedPeriods scoped(periods_);
  Managed managed;
  Dispatcher dispatcher(app_command_table(), managed, app_, runtime_);
  auto first = rt::spawn(runtime_, tray_quit(app_));
  auto second = rt::spawn(runtime_, tray_quit(app_));
  Answer page = call_and_wait(dispatcher, "quit_app", "{}", std::chrono::seconds(60));
  ASSERT_TRUE(first.wait().ok());
  ASSERT_TRUE(second.wait().ok());
  ASSERT_TRUE(page.ok()) << page.error();

  EXPECT_EQ(app_.exit_codes(), (std::vector<int>{0, 0, 0}));
  const auto calls = steps_.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "tracking_stopped"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "save_daily_totals"), 3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "end_session"), 3);
}

}  // namespace
}  // namespace vl::commands
