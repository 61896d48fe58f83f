#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "commands/mod.h"
#include "commands/table.h"
#include "commands/time_commands.h"
#include "db/database.h"
#include "json/value.h"
#include "page_call.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;

// The process's database is opened once, so the commands are one test.
TEST(TotalsCommands, AnswerThroughTheDispatcher) {
  testing::TempDir dir;
  platform::FakePaths paths(dir / "bin", dir / "share", dir / "tmp");
  platform::FakeClock clock({1'700'000'000, 0}, 3600);  // 2023-11-14 23:13 local
  console::Capture console;
  ASSERT_TRUE(db::init_db());
  state::User user;
  user.user_id = 42;
  user.organisation_id = 7;
  *state::CURRENT_USER->lock() = user;
  Page page;

  EXPECT_EQ(page.call("save_current_session_time", R"({"seconds":3600,"breakSeconds":600})"),
            "null");
  EXPECT_EQ(page.call("get_today_total_time"), "3600");
  EXPECT_EQ(page.call("get_today_break_time_cmd"), "600");
  // Nothing was logged today: the live total counts the stored activity, not the counters.
  EXPECT_EQ(page.call("get_live_today_total"), R"({"total_seconds":0,"break_seconds":0})");

  struct Refused {
    const char* args;
    const char* key;
  };
  const Refused refused[] = {
      {R"({"seconds":-1,"breakSeconds":0})", "seconds"},
      {R"({"seconds":1.5,"breakSeconds":0})", "seconds"},
      {R"({"seconds":9223372036854775808,"breakSeconds":0})", "seconds"},
      {R"({"seconds":10})", "breakSeconds"},
      {R"({"seconds":10,"breakSeconds":"5"})", "breakSeconds"},
  };
  for (const auto& r : refused) {
    const std::string answer = page.call("save_current_session_time", r.args);
    EXPECT_TRUE(answer.starts_with(
        fmt::format("failed: invalid args `{}` for command `save_current_session_time`: ", r.key)))
        << r.args << " -> " << answer;
  }
  EXPECT_EQ(page.call("get_today_total_time"), "3600");

  // A stored total of another day is not today's: after midnight the counters reload.
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(page.call("get_today_total_time"), "0");
  EXPECT_TRUE(
      console.contains("📅 Date changed to 2023-11-15 — loaded 0s total, 0s breaks for "
                       "user 42"));

  // The sign-in's loader reads the stored day back.
  state::set_daily_total_seconds(5);
  ASSERT_TRUE(rt::block_on(load_daily_totals()).ok());
  EXPECT_EQ(page.call("get_today_total_time"), "0");
  clock.advance(-std::chrono::hours(1));
  ASSERT_TRUE(rt::block_on(load_daily_totals()).ok());
  EXPECT_EQ(page.call("get_today_total_time"), "3600");
  *state::CURRENT_USER->lock() = std::nullopt;
}

}  // namespace
}  // namespace vl::commands
