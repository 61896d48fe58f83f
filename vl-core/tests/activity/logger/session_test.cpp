#include "activity/logger/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "activity/logger/file_storage.h"
#include "activity/logger/metrics/metrics.h"
#include "cleanup/services.h"
#include "db/activity_queries.h"
#include "logger_fixture.h"

namespace vl::activity::logger::test {
namespace {

using ::testing::ElementsAre;

std::uint64_t counter_of(const std::string& id) { return std::stoull(id.substr(16, 4)); }

// "<date>_<time>_<4 digits>_<8 lower-case hex digits>"
bool has_id_shape(std::string_view id, std::string_view stamp) {
  auto all = [](std::string_view s, auto pred) {
    return std::all_of(s.begin(), s.end(), [&](char c) { return pred(c); });
  };
  return id.size() == 29 && id.substr(0, 16) == stamp && id[20] == '_' &&
         all(id.substr(16, 4),
             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
         all(id.substr(21), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
         });
}

TEST_F(LoggerTest, SessionIdsCarryLocalTimeCounterAndUuidPrefix) {
  const std::string a = generate_session_id();
  const std::string b = generate_session_id();
  // kT0 is 00:13:20 on the 15th in UTC+2.
  EXPECT_TRUE(has_id_shape(a, "20231115_001320_")) << a;
  EXPECT_TRUE(has_id_shape(b, "20231115_001320_")) << b;
  EXPECT_EQ(counter_of(b), counter_of(a) + 1) << "same second, told apart by the counter";
  EXPECT_NE(a.substr(21), b.substr(21));
}

TEST_F(LoggerTest, StartResetsTheCellsAndStoresTheInitialSummary) {
  LAST_LOG_TIMESTAMP.store(kT0 - 30);
  LAST_FLUSH_TIMESTAMP.store(kT0 - 20);
  remember_interval(interval("old", "s0", "productive", kT0 - 90, 60));
  push_pattern_sample(5, 5, 5);

  auto id = start_session(db(), std::string("42"));
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(get_current_session_id(), *id);
  EXPECT_EQ(SESSION_START_TIME.load(), kT0);
  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), 0u);
  EXPECT_EQ(LAST_FLUSH_TIMESTAMP.load(), 0u);
  EXPECT_TRUE(get_recent_intervals().empty());
  EXPECT_TRUE(pattern_buffer().empty());
  EXPECT_TRUE(console_.contains("🚀 Started new session: " + *id));
  EXPECT_TRUE(console_.contains(
      "🔄 Reset LAST_LOG_TIMESTAMP for new session - first interval will be ~60s"));

  EXPECT_EQ(one("SELECT session_id, user_id, device_name, start_time, end_time, total_duration, "
                "average_focus_score, top_applications, break_sessions, synced_to_server, "
                "created_at, updated_at FROM session_summaries"),
            fmt::format("{}|42|desk-7|{}|NULL|0|0.0|[]|[]|0|{}|{}", *id, kT0, kT0, kT0));
}

TEST_F(LoggerTest, StartWithoutDatabaseStillStartsTheSession) {
  auto id = start_session(nullptr, std::nullopt);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error(), "DB pool not initialised \u2014 call db::init_db() at startup");
  EXPECT_FALSE(get_current_session_id().empty()) << "the tick logs under the new id";
}

TEST_F(LoggerTest, EndSummarisesWorkAndBreakRowsAndResetsTheCells) {
  auto id = start_session(db(), std::nullopt);
  ASSERT_TRUE(id);
  const std::string s = *id;

  auto a = interval("a", s, "productive", kT0 + 60, 50, 10);
  a.user_id = "7";
  a.keystrokes = 100;
  a.mouse_clicks = 10;
  a.mouse_moves = 1000;
  a.window_switches = 2;
  a.focus_score = 1.0;
  a.productivity_score = 0.9;
  a.unusual_patterns = {"unusually_high_clicks", "unusually_high_keystrokes"};
  auto b = interval("b", s, "distracting", kT0 + 120, 30, 30);
  b.application_name = "Firefox";
  b.domain = "news.example";
  b.focus_score = 0.5;
  b.productivity_score = 0.2;
  auto c = interval("c", s, "idle_other", kT0 + 180, 5, 55);
  c.application_name = "Firefox";
  c.domain = "";
  auto brk = interval("d", s, "break", kT0 + 240, 0, 0);
  brk.interval_duration = 300;
  brk.category = "";
  brk.notes = "lunch";
  brk.unusual_patterns = {"x"};
  auto other = interval("e", "other-session", "productive", kT0 + 60, 60);
  for (const auto& i : {brk, c, a, b, other}) ASSERT_TRUE(db::insert_interval(pool(), i));

  LAST_FLUSH_TIMESTAMP.store(kT0 + 600);
  LAST_LOG_TIMESTAMP.store(kT0 + 540);
  remember_interval(a);
  clock_.advance(std::chrono::hours(1));

  auto ended = end_current_session(db());
  ASSERT_TRUE(ended) << ended.error();
  const db::SessionSummary& sum = *ended;
  EXPECT_EQ(sum.session_id, s);
  EXPECT_EQ(sum.user_id, "7") << "the first row's owner";
  EXPECT_EQ(sum.device_name, "desk-7");
  EXPECT_EQ(sum.start_time, kT0);
  EXPECT_EQ(sum.end_time, kT0 + 600) << "the flush time, not the time of the call";
  EXPECT_EQ(sum.total_duration, 600u);
  EXPECT_EQ(sum.active_time, 85u);
  EXPECT_EQ(sum.idle_time, 95u);
  EXPECT_EQ(sum.productive_time, 50u);
  EXPECT_EQ(sum.distracting_time, 30u);
  EXPECT_EQ(sum.neutral_time, 0u) << "a type of its own counts in active time only";
  EXPECT_EQ(sum.total_keystrokes, 100u);
  EXPECT_EQ(sum.total_mouse_clicks, 10u);
  EXPECT_EQ(sum.total_mouse_moves, 1000u);
  EXPECT_EQ(sum.total_window_switches, 2u);
  EXPECT_DOUBLE_EQ(sum.average_focus_score, 1.5 / 3);
  EXPECT_DOUBLE_EQ(sum.average_productivity_score, 1.1 / 3);
  EXPECT_EQ(sum.total_break_time, 300u);
  EXPECT_THAT(sum.break_sessions,
              ElementsAre(db::BreakSession{"Unknown", kT0 + 240, kT0 + 540, 300, "lunch"}));
  EXPECT_EQ(sum.intervals_count, 4u);
  EXPECT_EQ(sum.unusual_patterns_detected, 3u) << "break rows count too";
  EXPECT_THAT(sum.top_applications,
              ElementsAre(db::NamedSeconds{"Code", 50}, db::NamedSeconds{"Firefox", 35}));
  EXPECT_THAT(sum.top_websites, ElementsAre(db::NamedSeconds{"news.example", 30}));
  EXPECT_EQ(sum.created_at, kT0);
  EXPECT_EQ(sum.updated_at, kT0 + 600);

  EXPECT_EQ(one(fmt::format("SELECT end_time, active_time, intervals_count, top_applications, "
                            "break_sessions FROM session_summaries WHERE session_id = '{}'",
                            s)),
            fmt::format("{}|85|4|[[\"Code\",50],[\"Firefox\",35]]|[{{\"break_type\":\"Unknown\","
                        "\"start_time\":{},\"end_time\":{},\"duration\":300,\"reason\":"
                        "\"lunch\"}}]",
                        kT0 + 600, kT0 + 240, kT0 + 540));

  EXPECT_EQ(get_current_session_id(), "");
  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), 0u);
  EXPECT_EQ(LAST_FLUSH_TIMESTAMP.load(), 0u);
  EXPECT_EQ(SESSION_START_TIME.load(), kT0) << "kept";
  EXPECT_TRUE(get_recent_intervals().empty());
  EXPECT_TRUE(console_.contains("✅ Ended session: " + s));
}

TEST_F(LoggerTest, TopListsKeepTheTenLargestAndNamesAsStored) {
  std::vector<db::ActivityInterval> rows;
  for (int n = 1; n <= 11; ++n) {
    auto i = interval(fmt::format("i{}", n), "s", "neutral", kT0 + n, n);
    i.application_name = fmt::format("app{}", n);
    rows.push_back(i);
  }
  rows[0].application_name = "APP11";  // differs from "app11" only in case
  auto sum = summarize_session("s", rows, kT0, kT0 + 100);
  ASSERT_EQ(sum.top_applications.size(), 10u);
  EXPECT_EQ(sum.top_applications.front(), (db::NamedSeconds{"app11", 11}));
  EXPECT_EQ(sum.top_applications.back(), (db::NamedSeconds{"app2", 2}));
  EXPECT_TRUE(sum.top_websites.empty());
}

// A session of breaks only, and one without rows: no work rows, so both means are 0 and the
// summary stores (the columns take no NULL).
TEST_F(LoggerTest, SessionsWithoutWorkRowsStoreZeroMeans) {
  struct Case {
    const char* name;
    bool with_breaks;
  };
  for (const Case c : {Case{"breaks only", true}, Case{"no rows", false}}) {
    SCOPED_TRACE(c.name);
    auto id = start_session(db(), std::nullopt);
    ASSERT_TRUE(id);
    if (c.with_breaks) {
      for (int n = 0; n < 2; ++n) {
        auto b = interval(fmt::format("{}-b{}", *id, n), *id, "break", kT0 + 100 * n, 0);
        b.interval_duration = 90;
        b.category = "coffee";
        ASSERT_TRUE(db::insert_interval(pool(), b));
      }
    }
    clock_.advance(std::chrono::seconds(700));
    auto sum = end_current_session(db());
    ASSERT_TRUE(sum) << sum.error();
    EXPECT_EQ(sum->average_focus_score, 0.0);
    EXPECT_EQ(sum->average_productivity_score, 0.0);
    EXPECT_EQ(sum->active_time, 0u);
    EXPECT_EQ(sum->intervals_count, c.with_breaks ? 2u : 0u);
    EXPECT_EQ(sum->break_sessions.size(), c.with_breaks ? 2u : 0u);
    EXPECT_EQ(sum->total_break_time, c.with_breaks ? 180u : 0u);
    EXPECT_EQ(sum->total_duration, 700u);
    EXPECT_FALSE(sum->user_id.has_value());
    EXPECT_EQ(one(fmt::format("SELECT average_focus_score, average_productivity_score, end_time "
                              "FROM session_summaries WHERE session_id = '{}'",
                              *id)),
              fmt::format("0.0|0.0|{}", SESSION_START_TIME.load() + 700));
  }
}

TEST_F(LoggerTest, EndingWithoutSessionAnswersTheEmptySummary) {
  for (int call = 1; call <= 2; ++call) {
    auto sum = end_current_session(db());
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->session_id, "");
    EXPECT_EQ(sum->device_name, "desk-7");
    EXPECT_FALSE(sum->device_id.empty());
    EXPECT_EQ(sum->start_time, 0u);
    EXPECT_FALSE(sum->end_time.has_value());
    const auto lines = console_.out_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "⚠️ end_current_session called but no active session — skipping "
                         "duplicate end"),
              call)
        << "one warning per call";
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM session_summaries"), "0");

  // The exit path's wrapper prints no failure for it.
  console_.clear();
  end_session_safely();
  EXPECT_TRUE(console_.err_lines().empty());
}

TEST_F(LoggerTest, AFailedEndLeavesTheSessionRunning) {
  auto id = start_session(db(), std::nullopt);
  ASSERT_TRUE(id);
  LAST_LOG_TIMESTAMP.store(kT0 + 60);
  exec(
      "CREATE TRIGGER no_update BEFORE UPDATE ON session_summaries BEGIN "
      "SELECT RAISE(FAIL, 'summary locked'); END");

  auto ended = end_current_session(db());
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "Driver error: summary locked");
  EXPECT_EQ(get_current_session_id(), *id);
  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), kT0 + 60);

  auto no_db = end_current_session(nullptr);
  ASSERT_FALSE(no_db);
  EXPECT_EQ(get_current_session_id(), *id);

  exec("DROP TRIGGER no_update");
  ASSERT_TRUE(end_current_session(db())) << "a later call can try again";
  EXPECT_EQ(get_current_session_id(), "");
}

TEST_F(LoggerTest, TheExitStepEndsTheSessionOnTheProcessDatabase) {
  ASSERT_TRUE(start_session(db(), std::nullopt));
  install_end_session_exit_step();
  cleanup::run_exit_step(cleanup::ExitStep::EndSessionSafely);
  cleanup::install_exit_step(cleanup::ExitStep::EndSessionSafely, nullptr);
  // This process never opened its database, so the end fails and says so.
  EXPECT_EQ(console_.err_lines(),
            std::vector<std::string>{"❌ Failed to end session: DB pool not initialised \u2014 "
                                     "call db::init_db() at startup"});
  EXPECT_FALSE(get_current_session_id().empty());
}

}  // namespace
}  // namespace vl::activity::logger::test
