#include "sync/auto_sync.h"

#include <thread>

#include "sync_fixture.h"

namespace vl::sync::test {
namespace {

using AutoSync = SyncFixture;

TEST_F(AutoSync, StartsSyncsAtOnceAndStopsAtItsNextTick) {
  store_token();
  install_service();
  add_interval("i1", kSessionA, 1'700'000'000);
  const std::string label = (home_ / "share" / "Vantrell-Dev").string();

  periods_.value().auto_sync = 50ms;
  EXPECT_EQ(run(start_background_auto_sync()),
            fmt::format("Background auto-sync started for: {}", label));
  EXPECT_TRUE(AUTO_SYNC_ACTIVE.load());
  EXPECT_EQ(run(start_background_auto_sync()), "Auto-sync already running");
  EXPECT_EQ(count_lines("🔄 Starting auto-sync for: "), 1);
  ASSERT_TRUE(eventually([&] { return console_.contains("✅ Background auto-sync completed"); }));
  EXPECT_TRUE(console_.contains("🔄 Silent sync completed: Sync completed"));
  EXPECT_EQ(unsynced_intervals(), "0");

  EXPECT_EQ(run(stop_background_auto_sync()), "Background auto-sync stopped");
  EXPECT_FALSE(AUTO_SYNC_ACTIVE.load());
  ASSERT_TRUE(eventually([&] { return console_.contains("🔄 Auto-sync background task stopped"); }));
  // Stopping what does not run answers the same.
  EXPECT_EQ(run(stop_background_auto_sync()), "Background auto-sync stopped");
}

TEST_F(AutoSync, AFailedSyncIsReportedAndTheLoopGoesOn) {
  periods_.value().auto_sync = 20ms;
  run(start_background_auto_sync());
  ASSERT_TRUE(eventually([&] {
    return count_lines("🔄 Background auto-sync failed: Sync service not initialized") >= 2;
  }));
  EXPECT_TRUE(console_.contains("❌ Silent sync failed: Sync service not initialized"));
  EXPECT_TRUE(AUTO_SYNC_ACTIVE.load());
}

TEST_F(AutoSync, TicksAreSkippedWhileAnOnDemandSyncRuns) {
  store_token();
  install_service();
  add_interval("i1", kSessionA, 1'700'000'000);
  periods_.value().auto_sync = 10ms;
  PENDING_SYNCS = 1;
  run(start_background_auto_sync());
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(console_.contains("Silent sync"));
  EXPECT_EQ(unsynced_intervals(), "1");

  PENDING_SYNCS = 0;
  ASSERT_TRUE(eventually([&] { return unsynced_intervals() == "0"; }));
}

TEST_F(AutoSync, TheTaskEndsWhenTheApplicationExits) {
  periods_.value().auto_sync = 20ms;
  run(start_background_auto_sync());
  state::APP_EXITING = true;
  ASSERT_TRUE(eventually([&] { return console_.contains("🔄 Auto-sync background task stopped"); }));
  EXPECT_FALSE(AUTO_SYNC_ACTIVE.load());
  state::APP_EXITING = false;
}

// A start soon after a stop leaves one task: the earlier one ends at its next tick and
// leaves the later one running.
TEST_F(AutoSync, AStopThenAStartLeavesOneTask) {
  periods_.value().auto_sync = 200ms;
  run(start_background_auto_sync());
  ASSERT_TRUE(eventually([&] { return count_lines("🔄 Background auto-sync failed") >= 1; }));
  run(stop_background_auto_sync());
  run(start_background_auto_sync());
  ASSERT_TRUE(eventually([&] { return console_.contains("🔄 Auto-sync background task stopped"); }));
  EXPECT_TRUE(AUTO_SYNC_ACTIVE.load());
  EXPECT_EQ(count_lines("🔄 Auto-sync background task stopped"), 1);

  // The later task still ticks.
  const int before = count_lines("🔄 Background auto-sync failed");
  ASSERT_TRUE(
      eventually([&] { return count_lines("🔄 Background auto-sync failed") >= before + 2; }));
  EXPECT_EQ(count_lines("🔄 Auto-sync background task stopped"), 1);

  // And it is the only one: a stop ends it, every task that was started has then said that
  // it ended, and nothing ticks any more.
  run(stop_background_auto_sync());
  ASSERT_TRUE(eventually([&] { return count_lines("🔄 Auto-sync background task stopped") == 2; }));
  EXPECT_FALSE(AUTO_SYNC_ACTIVE.load());
  const int attempts = count_lines("🔄 Background auto-sync failed");
  std::this_thread::sleep_for(5 * periods_.value().auto_sync);
  EXPECT_EQ(count_lines("🔄 Background auto-sync failed"), attempts);
  EXPECT_EQ(count_lines("🔄 Auto-sync background task stopped"), 2);
  EXPECT_EQ(count_lines("🔄 Starting auto-sync for: "), 2);
}

TEST_F(AutoSync, WithoutADataFolderTheLabelIsUnknown) {
  platform::FakePaths homeless("/opt/vl", "", "/tmp");
  EXPECT_EQ(run(start_background_auto_sync()), "Background auto-sync started for: unknown");
  EXPECT_TRUE(console_.contains("🔄 Starting auto-sync for: unknown"));
}

}  // namespace
}  // namespace vl::sync::test
