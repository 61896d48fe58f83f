// The deferred start-up when the database cannot be opened: it goes on without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "db/database.h"
#include "platform/console.h"
#include "rt/runtime.h"
#include "startup/setup.h"
#include "startup_support.h"

namespace vl::startup::test {
namespace {

TEST(DeferredAppInit, WithoutADatabaseTheErrorIsSentAndEveryPhaseStillRunsButRecovery) {
  const state::Periods p = startup_periods(10ms, 10ms, 40ms, 50ms, 100ms);
  auto* world = new World(p);
  // A folder where the file should be: SQLite cannot open it.
  std::filesystem::create_directories(world->data_dir / "vantrell.db");

  console::Capture capture;
  RecordingApp app;
  std::atomic<int> recoveries{0};
  StartupHooks hooks;
  hooks.spawn_interval_recovery = [&] { ++recoveries; };
  auto done = rt::spawn(rt::shell(), deferred_app_init(app, hooks)).wait();
  ASSERT_TRUE(done) << done.error();
  // The sync service is built without the database too (its counts are all 0).
  ASSERT_TRUE(eventually([&] { return app.find("sync-service-ready", "true").has_value(); }));

  const std::string error = "Driver error: unable to open database file";
  const std::vector<commands::FakeAppHandle::Event> expected{
      {"db-init-error", "\"" + error + "\""},
      {"app-init-phase", "\"phase1-complete\""},
      {"app-init-phase", "\"phase2-complete\""},
      {"app-init-phase", "\"phase3-complete\""},
      {"app-initialized", "true"},
      {"auto_sync_started", "true"},
  };
  std::vector<commands::FakeAppHandle::Event> announced;
  for (const auto& e : app.events())
    if (!e.name.starts_with("sync-service")) announced.push_back(e);
  EXPECT_EQ(announced, expected);

  EXPECT_EQ(db::try_db_pool(), nullptr);
  const auto errors = capture.err_lines();
  const std::vector<std::string> critical{
      "❌ CRITICAL: Failed to initialise database: " + error,
      "   Time tracking and sync will not persist this session."};
  EXPECT_NE(std::search(errors.begin(), errors.end(), critical.begin(), critical.end()),
            errors.end())
      << fmt::format("{}", fmt::join(errors, "\n"));
  EXPECT_FALSE(capture.contains("malformed"));
  EXPECT_FALSE(capture.contains("orphaned"));
  EXPECT_TRUE(capture.contains("✅ App initialization completed"));
  EXPECT_EQ(recoveries.load(), 0) << "no interval recovery without a database";

  rt::shutdown();
  delete world;
}

}  // namespace
}  // namespace vl::startup::test
