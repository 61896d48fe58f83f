#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "commands/mod.h"
#include "commands/table.h"
#include "db/database.h"
#include "json/value.h"
#include "no_app.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "sync/auto_sync.h"
#include "sync/service.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;

constexpr const char* kConfig =
    R"("api_base_url":"{}","api_endpoint":"/api/v1/logs/bulk-upload/desktop-activity",)"
    R"("sync_interval_minutes":5,"batch_size":50,"max_retries":3,"retry_delay_seconds":5,)"
    R"("cleanup_days":30,"enabled":false,"auth_method":"BearerToken")";

constexpr const char* kInterval =
    R"({"interval":{"id":"x1","session_id":"s-1","user_id":42,"device_id":"d",)"
    R"("timestamp":1700000000,"local_timestamp":"l","utc_timestamp":"u","timezone":"+00:00",)"
    R"("application_name":"Code","window_title":"w","page_title":null,"url":null,)"
    R"("domain":null,"url_path":null,"activity_type":"productive","category":"dev",)"
    R"("interval_duration":60,"active_duration":50,"idle_duration":10,"keystrokes":4,)"
    R"("mouse_clicks":2,"mouse_moves":3,"window_switches":1,"focus_score":0.5,)"
    R"("productivity_score":0.5,"distraction_level":0.1,"project_id":null,)"
    R"("project_name":null,"task_id":null,"task_name":null,"screenshot_path":null,)"
    R"("unusual_patterns":[],"tags":[],"notes":null,"recovered":false}})";

rt::Task<void> install_disabled_service() {
  sync::SyncConfig config = sync::default_sync_config();
  config.enabled = false;
  auto service = co_await sync::create_sync_service(std::move(config));
  EXPECT_TRUE(service.ok());
  auto slot = co_await sync::SYNC_SERVICE->write();
  *slot = std::move(service).value();
}

// The process's database is opened once, so the sixteen commands are one test.
TEST(SyncCommands, AnswerThroughTheDispatcher) {
  testing::TempDir dir;
  platform::FakePaths paths(dir / "bin", dir / "share", dir / "tmp");
  testing::FakeService server;
  server.on("POST", "/api/v1/logs/bulk-upload/desktop-activity",
            testing::Reply{.status = 200, .body = "{}"});
  platform::FakeEnv env{
      {{"API_BASE_URL", server.url()}, {"ACCESS_TOKEN", "h.p.s"}, {"COMPUTERNAME", "desk-7"}}};
  platform::FakeCredentialStore store;
  state::Periods periods = state::fast_periods();
  periods.sync_minute = 1h;
  periods.auto_sync = 1h;
  periods.sync_probe_timeout = 20s;
  periods.sync_test_call_limit = 20s;
  state::ScopedPeriods scoped(periods);
  console::Capture console;
  ASSERT_TRUE(db::init_db());
  state::User user;
  user.user_id = 42;
  user.organisation_id = 7;
  user.email = "ada@example.test";
  *state::CURRENT_USER->lock() = user;

  rt::Runtime runtime("sync-commands", 2);
  Managed managed;
  NoApp app;
  Dispatcher dispatcher(app_command_table(), managed, app, runtime);
  auto call = [&](const std::string& command, const std::string& args = "{}") -> Answer {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    Payload payload;
    if (parsed) payload.args = std::move(parsed).value();
    Invocation invocation{.command = command,
                          .payload = std::move(payload),
                          .window = "main",
                          .reply = Reply([&](Answer a) { answered.set_value(std::move(a)); })};
    EXPECT_TRUE(dispatcher.invoke_handler(invocation)) << command;
    if (future.wait_for(30s) != std::future_status::ready) return Err{std::string("no answer")};
    return future.get();
  };
  auto text = [&](const std::string& command, const std::string& args = "{}") {
    Answer a = call(command, args);
    if (!a) return "failed: " + a.error();
    auto v = json::parse(a->text);
    return v && v->type() == json::Value::Type::String ? v->as_string() : a->text;
  };
  const std::string config = fmt::format(kConfig, server.url());

  // Before the service exists.
  EXPECT_EQ(text("get_sync_stats"), "null");
  EXPECT_EQ(text("force_sync_now"), "failed: Sync service not initialized");
  EXPECT_EQ(text("update_sync_config",
                 fmt::format(R"({{"config":{{{},"parallel_uploads":1}}}})", config)),
            "failed: Sync service not initialized");
  const std::string incomplete = text("update_sync_config", "{\"config\":{" + config + "}}");
  EXPECT_TRUE(
      incomplete.starts_with("failed: invalid args `config` for command `update_sync_config`: "))
      << incomplete;
  EXPECT_NE(incomplete.find("parallel_uploads"), std::string::npos) << incomplete;

  EXPECT_EQ(text("store_activity_data", kInterval), "Activity data stored successfully");
  const std::string refused = text("store_activity_data", R"({"interval":{"id":"x2"}})");
  EXPECT_TRUE(
      refused.starts_with("failed: invalid args `interval` for command `store_activity_data`: "))
      << refused;
  EXPECT_EQ(text("reset_sync_state"),
            "✅ Sync state reset! Next sync will include all unsynced data.");

  rt::block_on(install_disabled_service());
  EXPECT_EQ(text("update_sync_config",
                 fmt::format(R"({{"config":{{{},"parallel_uploads":1}}}})", config)),
            "Configuration updated successfully");
  EXPECT_TRUE(text("get_sync_stats").starts_with(R"({"total_intervals":1,)"));

  const std::string forced = text("force_sync_now_debug");
  EXPECT_TRUE(
      forced.ends_with("✅ Found 1 unsynced intervals, 0 unsynced browser events\n\n"
                       "🚀 Attempting sync...\n✅ Sync successful: Sync completed\n"))
      << forced;
  EXPECT_EQ(text("force_sync_now"), "Sync completed");
  EXPECT_EQ(text("perform_silent_sync"), "Sync completed");

  EXPECT_TRUE(text("debug_user_context").ends_with("   - Org ID: 7\n"));
  EXPECT_NE(text("debug_sync_timestamps").find("👤 Current user_id: 42\n"), std::string::npos);
  EXPECT_TRUE(text("get_sync_memory_status").starts_with("🔍 Sync Memory Status (DEVELOPMENT)"));
  EXPECT_NE(text("debug_sync_payload").find("✅ Access token found (length: 5)\n"),
            std::string::npos);
  EXPECT_TRUE(
      text("test_api_connection").ends_with("Response status: 200 OK\nResponse body: {}\n"));
  EXPECT_TRUE(text("test_actual_api_call").ends_with("⚠️ No data found to sync\n"));

  const std::string started = text("start_background_auto_sync");
  EXPECT_TRUE(started.starts_with("Background auto-sync started for: ")) << started;
  EXPECT_EQ(text("start_background_auto_sync"), "Auto-sync already running");
  // The task's first sync runs at once; a stop before the task first wakes would end it
  // without one, so the stop waits for it.
  for (int i = 0; i < 2000 && !console.contains("✅ Background auto-sync completed"); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(console.contains("✅ Background auto-sync completed")) << [&] {
    std::string errors;
    for (const std::string& line : console.err_lines()) errors += line + '\n';
    return errors;
  }();
  EXPECT_EQ(text("stop_background_auto_sync"), "Background auto-sync stopped");

  sync::AUTO_SYNC_ACTIVE = true;
  EXPECT_EQ(text("prepare_app_shutdown"), "App ready for shutdown");
  EXPECT_FALSE(sync::AUTO_SYNC_ACTIVE.load());
  *state::CURRENT_USER->lock() = std::nullopt;
}

}  // namespace
}  // namespace vl::commands
