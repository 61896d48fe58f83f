#include <gtest/gtest.h>

#include "activity/logger/session.h"
#include "json/value.h"
#include "logger_fixture.h"

namespace vl::activity::logger::test {
namespace {

TEST_F(LoggerTest, InitialisationEmptiesTheSessionAndStampsItsStart) {
  *CURRENT_SESSION_ID->lock() = "left-over";
  ASSERT_TRUE(init_activity_logger());
  EXPECT_EQ(get_current_session_id(), "");
  EXPECT_EQ(SESSION_START_TIME.load(), kT0);
  EXPECT_TRUE(get_recent_intervals().empty());
  EXPECT_EQ(console_.out_lines().back(), "✅ Activity logger initialized");

  clock_.set({-1, 0});
  SESSION_START_TIME.store(5);
  EXPECT_FALSE(init_activity_logger());
  EXPECT_EQ(SESSION_START_TIME.load(), 5u) << "nothing changed";
}

TEST_F(LoggerTest, CurrentIntervalSecondsWhileTracking) {
  struct Case {
    const char* name;
    bool active, paused;
    std::uint64_t session_start, last_log;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"not tracking", false, false, kT0 - 45, 0, 0},
      {"paused", true, true, kT0 - 45, 0, 0},
      {"45 s after the session start", true, false, kT0 - 45, 0, 45},
      {"from the last tick", true, false, kT0 - 500, kT0 - 12, 12},
      {"capped", true, false, kT0 - 500, kT0 - 300, 120},
      {"start in the future", true, false, kT0 + 10, 0, 0},
      {"no start at all", true, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    state::TRACKING_ACTIVE.store(c.active);
    state::TRACKING_PAUSED.store(c.paused);
    SESSION_START_TIME.store(c.session_start);
    LAST_LOG_TIMESTAMP.store(c.last_log);
    EXPECT_EQ(current_interval_seconds(), c.expected) << c.name;
  }
}

TEST_F(LoggerTest, RecentIntervalsKeepTheNewestHundred) {
  for (int n = 0; n < 101; ++n) {
    remember_interval(interval(std::to_string(n), "s", "neutral", kT0 + n, 60));
  }
  auto recent = get_recent_intervals();
  ASSERT_EQ(recent.size(), 100u);
  EXPECT_EQ(recent.front().id, "1");
  EXPECT_EQ(recent.back().id, "100");
}

TEST_F(LoggerTest, StatsRightAfterASessionStart) {
  auto id = start_session(db(), std::nullopt);
  ASSERT_TRUE(id);
  clock_.advance(std::chrono::seconds(42));
  auto stats = json::dump(get_session_stats());
  EXPECT_EQ(stats, fmt::format("{{\"average_focus_score\":0.0,\"average_productivity_score\":0.0,"
                               "\"current_session_id\":\"{}\",\"focus_rating\":\"Poor\","
                               "\"intervals_in_memory\":0,\"last_activity\":0,"
                               "\"productivity_rating\":\"Low\",\"recent_intervals\":[],"
                               "\"session_duration\":42,\"total_active_time\":0,"
                               "\"total_idle_time\":0}}",
                               *id));
}

TEST_F(LoggerTest, StatsRateTheMeansWithStrictThresholds) {
  struct Case {
    std::vector<double> focus, productivity;
    const char* focus_rating;
    const char* productivity_rating;
  };
  const Case cases[] = {
      {{0.8, 0.6}, {0.4, 0.4}, "Good", "Low"},  // mean focus exactly 0.7
      {{0.71}, {0.71}, "Excellent", "High"},   {{0.51}, {0.45}, "Good", "Medium"},
      {{0.5}, {0.7}, "Fair", "Medium"},        {{0.31}, {0.41}, "Fair", "Medium"},
      {{0.3}, {0.0}, "Poor", "Low"},
  };
  for (const Case& c : cases) {
    RECENT_INTERVALS->lock()->clear();
    for (std::size_t n = 0; n < c.focus.size(); ++n) {
      auto i = interval(std::to_string(n), "s", "neutral", kT0, 40, 20);
      i.focus_score = c.focus[n];
      i.productivity_score = c.productivity[n];
      remember_interval(i);
    }
    auto stats = get_session_stats();
    EXPECT_EQ(stats.find("focus_rating")->as_string(), c.focus_rating) << c.focus[0];
    EXPECT_EQ(stats.find("productivity_rating")->as_string(), c.productivity_rating)
        << c.productivity[0];
  }
}

TEST_F(LoggerTest, StatsSumTheNewestHundredOnly) {
  *CURRENT_SESSION_ID->lock() = "s";
  SESSION_START_TIME.store(kT0 - 9000);
  LAST_LOG_TIMESTAMP.store(kT0 - 5);
  for (int n = 0; n < 150; ++n) {
    auto i = interval(std::to_string(n), "s", "productive", kT0, n < 50 ? 1000 : 50, 10);
    i.focus_score = 0.5;
    remember_interval(i);
  }
  auto stats = get_session_stats();
  EXPECT_EQ(stats.find("intervals_in_memory")->as_unsigned(), 100u);
  EXPECT_EQ(stats.find("total_active_time")->as_unsigned(), 5000u);
  EXPECT_EQ(stats.find("total_idle_time")->as_unsigned(), 1000u);
  EXPECT_EQ(stats.find("last_activity")->as_unsigned(), kT0 - 5);
  EXPECT_EQ(stats.find("session_duration")->as_unsigned(), 9000u);
  EXPECT_EQ(stats.find("current_session_id")->as_string(), "s");
  const auto& listed = stats.find("recent_intervals")->as_array();
  ASSERT_EQ(listed.size(), 100u);
  EXPECT_EQ(listed.front().find("id")->as_string(), "50");
}

TEST_F(LoggerTest, InsightsWithoutIntervalsAnswerTheFixedObject) {
  EXPECT_EQ(json::dump(get_productivity_insights()),
            R"({"insights":["No activity data available yet"],"metrics":{},)"
            R"("recommendations":["Start working to generate insights"],"warnings":[]})");
  remember_interval(interval("a", "s", "productive", kT0, 60));
  auto report = get_productivity_insights();
  ASSERT_TRUE(report.is_object());
  EXPECT_FALSE(report.find("metrics")->as_object().empty()) << "the report over the interval";
}

}  // namespace
}  // namespace vl::activity::logger::test
