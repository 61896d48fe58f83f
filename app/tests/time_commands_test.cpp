#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands/mod.h"
#include "commands/table.h"
#include "fake_app_handle.h"
#include "json/value.h"
#include "platform/fake/clock.h"
#include "rt/runtime.h"
#include "session/heartbeat.h"
#include "sync_call.h"

namespace vl::commands {
namespace {

// The report commands and check_force_logout of the application's table, called as the page
// calls them.
TEST(TimeCommands, AnswerThroughTheDispatcher) {
  platform::FakeClock clock({1'700'000'000, 0}, -3 * 3600);  // 2023-11-14 19:13 local
  rt::Runtime runtime("time-commands", 1);
  Managed managed;
  FakeAppHandle app;
  Dispatcher dispatcher(app_command_table(), managed, app, runtime);
  auto call = [&](const char* command, const char* args) {
    return call_sync(dispatcher, command, args);
  };
  struct Case {
    const char* command;
    const char* args;
    Answer answer;
  };
  const Case cases[] = {
      {"get_task_time_today", R"({"projectId":12,"taskId":7})", JsonText{"0"}},
      {"get_project_time_today", R"({"projectId":12})", JsonText{"0"}},
      {"get_today_time_breakdown", "{}",
       JsonText{R"({"date":"2023-11-14","total_seconds":0,"projects":[]})"}},
      {"get_time_tracking_range", R"({"startDate":"2023-11-01","endDate":"2023-11-30"})",
       JsonText{R"({"start_date":"2023-11-01","end_date":"2023-11-30","total_seconds":0,)"
                R"("daily_breakdown":{}})"}},
      {"get_time_tracking_range", R"({"startDate":"2023-11-31","endDate":"x"})",
       Err{std::string("Invalid start date: input is out of range")}},
      {"get_all_time_stats", "{}", JsonText{R"({"grand_total_seconds":0,"projects":[]})"}},
      {"check_force_logout", "{}", JsonText{"false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Answer answer = call(c.command, c.args);
    ASSERT_EQ(answer.ok(), c.answer.ok()) << (answer ? answer->text : answer.error());
    if (c.answer) {
      EXPECT_EQ(answer->text, c.answer->text);
    } else {
      EXPECT_EQ(answer.error(), c.answer.error());
    }
  }

  auto missing = call("get_task_time_today", R"({"projectId":12})");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(
      missing.error().starts_with("invalid args `taskId` for command `get_task_time_today`"))
      << missing.error();

  // A forced end is collected once.
  session::FORCE_LOGOUT.store(true);
  EXPECT_EQ(call("check_force_logout", "{}")->text, "true");
  EXPECT_EQ(call("check_force_logout", "{}")->text, "false");
}

}  // namespace
}  // namespace vl::commands
