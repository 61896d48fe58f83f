#include "commands/break_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "db/database.h"
#include "json/value.h"
#include "page_call.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "testing/temp_dir.h"
#include "tracking/break_state.h"
#include "tracking/breaks.h"
#include "tracking/fake/services.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;

// The process's database is opened once, so the commands are one test.
TEST(BreakCommands, AnswerThroughTheDispatcher) {
  testing::TempDir dir;
  platform::FakePaths paths(dir / "bin", dir / "share", dir / "tmp");
  platform::FakeEnv env{{{"COMPUTERNAME", "desk-7"}}};
  platform::FakeClock clock({1'700'000'000, 0});
  console::Capture console;
  tracking::FakeTrackingServices neighbours;
  ASSERT_TRUE(db::init_db());
  state::User user;
  user.user_id = 42;
  user.organisation_id = 7;
  *state::CURRENT_USER->lock() = user;
  Page page;

  EXPECT_EQ(page.call("check_break_on_startup"), R"({"status":"none"})");
  EXPECT_EQ(page.call("get_break_status"), R"({"on_break":false})");
  EXPECT_EQ(page.call("end_break_tracking"), "failed: No break currently active");

  // Counts that are not whole non-negative numbers within 64 signed bits are refused before
  // anything happens.
  for (const char* intended : {"-1", "1.5", "2.0", "1e3", "9223372036854775808", "\"60\""}) {
    const std::string answer =
        page.call("start_break_tracking",
                  fmt::format(R"({{"breakType":"Lunch","intendedDurationSeconds":{}}})", intended));
    EXPECT_TRUE(
        answer.starts_with("failed: invalid args `intendedDurationSeconds` for command "
                           "`start_break_tracking`: "))
        << intended << " -> " << answer;
  }
  EXPECT_TRUE(page.call("start_break_tracking", R"({"intendedDurationSeconds":60})")
                  .starts_with("failed: invalid args `breakType`"));
  EXPECT_FALSE(state::BREAK_ACTIVE);

  const std::string started =
      page.call("start_break_tracking",
                R"({"breakType":"Lunch","reason":null,"intendedDurationSeconds":900,"projectId":3,)"
                R"("projectName":"Site","taskId":null})");
  auto answer = json::parse(started);
  ASSERT_TRUE(answer.ok()) << started;
  const std::string id = answer->find("break_id") ? answer->find("break_id")->as_string() : "";
  EXPECT_EQ(started, fmt::format(R"({{"status":"break_started","break_id":"{}",)"
                                 R"("break_type":"Lunch","start_time":1700000000,)"
                                 R"("intended_duration_seconds":900,"reason":null}})",
                                 id));
  EXPECT_EQ(
      page.call("start_break_tracking", R"({"breakType":"Coffee","intendedDurationSeconds":60})"),
      "failed: Break already active");
  clock.advance(30s);
  EXPECT_EQ(page.call("get_break_status"),
            R"({"on_break":true,"break_type":"Lunch","start_time":1700000000,)"
            R"("intended_duration_seconds":900,"elapsed_seconds":30,"remaining_seconds":870})");
  EXPECT_EQ(page.call("end_break_tracking"),
            R"({"status":"break_ended","break_type":"Lunch","duration":30,)"
            R"("start_time":1700000000,"end_time":1700000030,"was_auto_ended":false,)"
            R"("reason":null})");

  // A watchdog that ends a break while tracking was started again stops tracking and says so.
  install_break_watchdog_stop(page.app());
  auto coffee = json::parse(
      page.call("start_break_tracking", R"({"breakType":"Coffee","intendedDurationSeconds":600})"));
  ASSERT_TRUE(coffee.ok());
  state::TRACKING_ACTIVE = true;         // the page started tracking during the break
  tracking::BREAK_INTENDED_SECONDS = 0;  // and the break is due now
  rt::block_on(
      tracking::run_break_watchdog(coffee->find("break_id")->as_string(), 1'700'000'030, 0));
  EXPECT_FALSE(state::BREAK_ACTIVE);
  EXPECT_FALSE(state::TRACKING_ACTIVE);
  EXPECT_EQ(neighbours.count("force_flush"), 1u);
  auto events = page.app().events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(),
            (FakeAppHandle::Event{"tracking-status", R"({"status":"stopped","session_id":0})"}));
  tracking::install_watchdog_tracking_stop({});
  *state::CURRENT_USER->lock() = std::nullopt;
}

}  // namespace
}  // namespace vl::commands
