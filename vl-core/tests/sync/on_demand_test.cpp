#include "sync/on_demand.h"

#include "rt/timer.h"
#include "sync_fixture.h"

namespace vl::sync::test {
namespace {

using OnDemandSync = SyncFixture;

constexpr const char* kNoToken =
    "Failed to get access token: Valid JWT access token not found. Please log in again.";

// Every way out of trigger_sync leaves the count of on-demand syncs where it was, and only a
// success moves the last-sync time.
TEST_F(OnDemandSync, PendingCountComesBackOnEveryPath) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string answer;  // "ok: ..." or the error
    bool moves_last_sync;
  };
  const Case cases[] = {
      {"no service", [] {}, "Sync service not initialized", false},
      {"no token", [&] { install_service(false); }, kNoToken, false},
      {"nobody logged in",
       [&] {
         store_token();
         log_out();
       },
       "ok: Sync completed", true},
      {"nothing to send", [] {}, "ok: Sync completed", true},
      {"every session refused",
       [&] {
         add_interval("i1", kSessionA, 1'700'000'000);
         answer_uploads(500, "down");
       },
       "All 1 sessions failed to sync", false},
      {"sent", [&] { accept_uploads(); }, "ok: Sync completed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    LAST_SYNC_TIME = 5;
    Result<std::string> r = run(trigger_sync());
    EXPECT_EQ(r ? "ok: " + *r : r.error(), c.answer);
    EXPECT_EQ(PENDING_SYNCS.load(), 0u);
    EXPECT_EQ(LAST_SYNC_TIME.load(), c.moves_last_sync ? static_cast<std::uint64_t>(kNow) : 5u);
    if (std::string_view(c.name) == "nobody logged in") log_in(42, 7, "ada@example.test");
  }
  EXPECT_EQ(unsynced_intervals(), "0");
}

TEST_F(OnDemandSync, ASyncInProgressIsCountedAndAnAbandonedOneIsNot) {
  store_token();
  install_service();
  add_interval("i1", kSessionA, 1'700'000'000);
  answer_uploads(200, "{}", 400ms);
  auto running = rt::spawn(runtime_, trigger_sync());
  ASSERT_TRUE(eventually([] { return PENDING_SYNCS.load() == 1; }));
  ASSERT_TRUE(running.wait().value().ok());
  EXPECT_EQ(PENDING_SYNCS.load(), 0u);

  // A caller that gives up waiting (the shutdown's time limit) takes its count with it.
  add_interval("i2", kSessionA, 1'700'000'060);
  auto abandoned = run(rt::timeout(50ms, trigger_sync()));
  EXPECT_FALSE(abandoned.ok());
  EXPECT_TRUE(eventually([] { return PENDING_SYNCS.load() == 0; }));
}

TEST_F(OnDemandSync, SilentSyncPrintsItsOutcome) {
  store_token();
  install_service();
  EXPECT_EQ(run(perform_silent_sync()).value_or("?"), "Sync completed");
  EXPECT_TRUE(console_.contains("🔄 Silent sync completed: Sync completed"));

  add_interval("i1", kSessionA, 1'700'000'000);
  answer_uploads(500, "down");
  auto failed = run(perform_silent_sync());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "All 1 sessions failed to sync");
  EXPECT_EQ(console_.err_lines().back(), "❌ Silent sync failed: All 1 sessions failed to sync");
}

TEST_F(OnDemandSync, ShutdownRunsAFinalSyncAtOnceWhenNothingElseRuns) {
  store_token();
  install_service();
  add_interval("i1", kSessionA, 1'700'000'000);
  AUTO_SYNC_ACTIVE = true;
  EXPECT_EQ(run(prepare_app_shutdown()), "App ready for shutdown");
  EXPECT_FALSE(AUTO_SYNC_ACTIVE.load());
  EXPECT_EQ(unsynced_intervals(), "0");
  const std::string label = (home_ / "share" / "Vantrell-Dev").string();
  EXPECT_TRUE(console_.contains(
      fmt::format("🔄 Preparing app shutdown for: {} - performing final sync...", label)));
  EXPECT_TRUE(console_.contains(fmt::format("✅ Final sync completed for: {}", label)));
  EXPECT_NE(LAST_SYNC_TIME.load(), 0u);
}

TEST_F(OnDemandSync, ShutdownWaitsForRunningSyncsOnlySoLong) {
  periods_.value().shutdown_sync_wait = 300ms;
  periods_.value().shutdown_sync_step = 10ms;
  store_token();
  install_service();
  add_interval("i1", kSessionA, 1'700'000'000);

  // Another on-demand sync that never ends: the wait gives up and the final sync runs.
  PENDING_SYNCS = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(prepare_app_shutdown()), "App ready for shutdown");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(unsynced_intervals(), "0");

  // One that ends during the wait lets the final sync start then.
  periods_.value().shutdown_sync_wait = 1h;
  add_interval("i2", kSessionA, 1'700'000'060);
  auto shutdown = rt::spawn(runtime_, prepare_app_shutdown());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(unsynced_intervals(), "1");
  PENDING_SYNCS = 0;
  EXPECT_EQ(shutdown.wait().value_or("?"), "App ready for shutdown");
  EXPECT_EQ(unsynced_intervals(), "0");
}

TEST_F(OnDemandSync, AFailedFinalSyncIsStillReadyForShutdown) {
  platform::FakePaths homeless("/opt/vl", "", "/tmp");
  EXPECT_EQ(run(prepare_app_shutdown()), "App ready for shutdown (sync failed)");
  EXPECT_EQ(console_.err_lines(),
            (std::vector<std::string>{"❌ Silent sync failed: Sync service not initialized",
                                      "❌ Final sync failed for unknown: Sync service not "
                                      "initialized"}));
  EXPECT_TRUE(
      console_.contains("🔄 Preparing app shutdown for: unknown - performing final sync..."));
}

TEST_F(OnDemandSync, ForcedSyncReport) {
  store_token();
  install_service();
  // Intervals without a session are not counted.
  add_interval("no-session", "", 1'700'000'000);
  auto nothing = run(force_sync_now_debug(&pool()));
  ASSERT_TRUE(nothing.ok()) << nothing.error();
  EXPECT_EQ(*nothing, fixture("force_sync_nothing.txt"));
  EXPECT_TRUE(uploads().empty());

  // Visits alone are worth a sync.
  add_visit("v1", kSessionA, 1'700'000'000);
  add_interval("i1", kSessionA, 1'700'000'010);
  auto synced = run(force_sync_now_debug(&pool()));
  ASSERT_TRUE(synced.ok()) << synced.error();
  EXPECT_EQ(*synced, fixture("force_sync_done.txt"));
  EXPECT_EQ(uploads().size(), 1u);

  add_interval("i2", kSessionA, 1'700'000'020);
  answer_uploads(401, "expired");
  auto failed = run(force_sync_now_debug(&pool()));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "All 1 sessions failed to sync");

  log_out();
  auto anonymous = run(force_sync_now_debug(&pool()));
  ASSERT_FALSE(anonymous.ok());
  EXPECT_EQ(anonymous.error(), "Cannot sync without user context");
}

}  // namespace
}  // namespace vl::sync::test
