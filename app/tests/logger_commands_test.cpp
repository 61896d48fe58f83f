#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "activity/logger/mod.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "db/database.h"
#include "db/statement.h"
#include "fake_app_handle.h"
#include "json/value.h"
#include "no_app.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "sync_call.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

// The process's database is opened once, so the whole run of the five commands is one test.
TEST(LoggerCommands, AnswerThroughTheDispatcherOnTheProcessDatabase) {
  testing::TempDir dir;
  platform::FakePaths paths(dir / "bin", dir / "share", dir / "tmp");
  platform::FakeEnv env{{{"HOSTNAME", "desk-7"}}};
  platform::FakeClock clock({1'700'000'000, 0});
  console::Capture console;
  ASSERT_TRUE(db::init_db());

  rt::Runtime runtime("logger-commands", 1);
  Managed managed;
  NoApp app;
  Dispatcher dispatcher(app_command_table(), managed, app, runtime);
  auto call = [&](const char* command, const char* args) {
    return call_sync(dispatcher, command, args);
  };

  auto wrong = call("start_new_session", R"({"userId":42})");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("invalid args `userId` for command `start_new_session`: "))
      << wrong.error();

  auto started = call("start_new_session", R"({"userId":"42"})");
  ASSERT_TRUE(started) << started.error();
  const std::string id = json::parse(started->text)->as_string();
  EXPECT_EQ(activity::logger::get_current_session_id(), id);

  auto recent = call("get_recent_intervals", "{}");
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->text, "[]");

  auto insights = call("get_productivity_insights", "{}");
  ASSERT_TRUE(insights);
  EXPECT_EQ(insights->text,
            R"({"insights":["No activity data available yet"],"metrics":{},)"
            R"("recommendations":["Start working to generate insights"],"warnings":[]})");

  clock.advance(std::chrono::seconds(30));
  auto stats = call("get_session_stats", "{}");
  ASSERT_TRUE(stats);
  auto parsed = json::parse(stats->text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->find("current_session_id")->as_string(), id);
  EXPECT_EQ(parsed->find("session_duration")->as_unsigned(), 30u);

  auto ended = call("end_current_session", "{}");
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_TRUE(ended->text.starts_with(
      fmt::format(R"({{"session_id":"{}","user_id":null,"device_id":")", id)))
      << ended->text;
  EXPECT_NE(ended->text.find(R"("device_name":"desk-7","start_time":1700000000,)"
                             R"("end_time":1700000030,"total_duration":30,)"),
            std::string::npos)
      << ended->text;
  EXPECT_EQ(activity::logger::get_current_session_id(), "");

  // The session's row keeps the owner it was started for.
  auto conn = db::try_db_pool()->acquire();
  ASSERT_TRUE(conn);
  auto stmt = (*conn)->prepare("SELECT user_id, end_time FROM session_summaries");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value_or(false));
  EXPECT_EQ(stmt->get_text("user_id").value_or(""), "42");
  EXPECT_EQ(stmt->get_int64("end_time").value_or(0), 1'700'000'030);

  auto again = call("end_current_session", "{}");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->text.starts_with(R"({"session_id":"","user_id":null,)")) << again->text;
  EXPECT_TRUE(console.contains(
      "⚠️ end_current_session called but no active session — skipping duplicate end"));
}

}  // namespace
}  // namespace vl::commands
