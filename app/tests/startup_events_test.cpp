// The deferred start-up against a real database file. The database pool is set once per
// process, so this executable holds one test.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "db/pool.h"
#include "db/schema.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/runtime.h"
#include "startup/setup.h"
#include "startup_support.h"

namespace vl::startup::test {
namespace {

// An earlier run's file: two intervals without a session and a visit a crash left open.
void write_earlier_run(const std::filesystem::path& path) {
  auto pool = db::Pool::open({.path = path});
  ASSERT_TRUE(pool) << pool.error().message;
  ASSERT_TRUE(db::run_migrations(**pool));
  auto conn = (*pool)->acquire();
  ASSERT_TRUE(conn);
  const auto now = static_cast<std::int64_t>(platform::unix_seconds());
  for (const char* id : {"i1", "i2"}) {
    ASSERT_TRUE((*conn)->execute(fmt::format(
        "INSERT INTO activity_intervals (id, session_id, device_id, timestamp, local_timestamp, "
        "utc_timestamp, timezone, application_name, window_title, activity_type, category, "
        "interval_duration, active_duration, idle_duration, created_at, updated_at) VALUES "
        "('{}', '', 'dev', {}, '', '', 'UTC', 'app', 'win', 'active', 'neutral', 60, 60, 0, {}, "
        "{})",
        id, now, now, now)));
  }
  ASSERT_TRUE((*conn)->execute(
      fmt::format("INSERT INTO session_summaries (session_id, device_id, device_name, start_time, "
                  "created_at, updated_at) VALUES ('s', 'dev', 'host', {}, {}, {})",
                  now - 900, now, now)));
  ASSERT_TRUE((*conn)->execute(fmt::format(
      "INSERT INTO browser_events (id, session_id, timestamp, event_type, url, domain, "
      "page_title, created_at) VALUES ('v', 's', {}, 'visit_started', 'https://a.test/', "
      "'a.test', 'A', {})",
      now - 600, now - 600)));
}

TEST(DeferredAppInit, OpensTheDatabaseRepairsItAndAnnouncesEveryPhaseInOrder) {
  const state::Periods p = startup_periods(20ms, 20ms, 150ms, 200ms, 400ms);
  // Outlives the loops the start-up leaves running; they end with the runtimes below.
  auto* world = new World(p);
  world->env.set("ACCESS_TOKEN", "");
  write_earlier_run(world->data_dir / "vantrell.db");

  console::Capture capture;
  RecordingApp app;
  std::atomic<int> recoveries{0};
  std::atomic<int> loads{0};
  StartupHooks hooks{
      .setup_tray = nullptr,
      .spawn_interval_recovery = [&] { ++recoveries; },
      .load_time_tracking_data = [&]() -> rt::Task<Status<>> {
        ++loads;
        co_return Err{std::string("no totals table today")};
      },
  };
  auto done = rt::spawn(rt::shell(), deferred_app_init(app, hooks)).wait();
  ASSERT_TRUE(done) << done.error();
  ASSERT_TRUE(eventually([&] { return app.find("sync-service-ready", "true").has_value(); }));

  std::vector<commands::FakeAppHandle::Event> announced;
  for (const auto& e : app.events())
    if (!e.name.starts_with("sync-service")) announced.push_back(e);
  const std::vector<commands::FakeAppHandle::Event> expected{
      {"db-ready", "true"},
      {"app-init-phase", "\"phase1-complete\""},
      {"app-init-phase", "\"phase2-complete\""},
      {"app-init-phase", "\"phase3-complete\""},
      {"app-initialized", "true"},
      {"auto_sync_started", "true"},
  };
  EXPECT_EQ(announced, expected);

  // The pauses between the announcements are at least the periods.
  const auto at = [&](std::string_view name, std::string_view payload) {
    auto e = app.find(name, payload);
    EXPECT_TRUE(e) << name << " " << payload;
    return e ? e->at : Clock::time_point{};
  };
  const auto phase1 = at("app-init-phase", "\"phase1-complete\"");
  const auto phase2 = at("app-init-phase", "\"phase2-complete\"");
  const auto phase3 = at("app-init-phase", "\"phase3-complete\"");
  EXPECT_GE(phase2 - phase1, p.startup_phase2_delay);
  EXPECT_GE(phase3 - phase2, p.startup_phase3_delay);
  EXPECT_GE(at("auto_sync_started", "true") - at("app-initialized", "true"),
            p.startup_auto_sync_delay);
  EXPECT_GE(at("sync-service-ready", "true"), phase3);

  EXPECT_TRUE(eventually([&] {
    return capture.contains("✅ Closed 1 orphaned browser visit(s) from previous crash") &&
           capture.contains("✅ Activity logger initialized") &&
           capture.contains("Failed to load time tracking data: no totals table today");
  })) << fmt::format("{}", fmt::join(capture.out_lines(), "\n"));
  EXPECT_EQ(recoveries.load(), 1);
  EXPECT_EQ(loads.load(), 1);

  // The task's own lines, in their order.
  const std::vector<std::string> steps{
      "🔧 Starting deferred app initialization...",
      "🗄️  Initializing SQLite database...",
      "✅ Database ready",
      "🧹 Deleted 2 malformed intervals with empty session_id",
      "📋 Phase 1: Initializing lightweight services...",
      "📋 Phase 2: Initializing network services...",
      "🔋 Phase 3: Initializing sync service...",
      "✅ All services initialized successfully",
      "✅ Auto-sync started: Background auto-sync started for: " + world->data_dir.string(),
      "✅ App initialization completed",
  };
  std::vector<std::string> seen;
  for (const std::string& line : capture.out_lines())
    for (const std::string& step : steps)
      if (line == step) seen.push_back(line);
  EXPECT_EQ(seen, steps);

  rt::shutdown();
  delete world;
}

}  // namespace
}  // namespace vl::startup::test
