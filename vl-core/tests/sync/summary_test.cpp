#include "sync/summary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "state/current_user.h"

namespace vl::sync {
namespace {

db::ActivityIntervalData interval(std::string app, std::int64_t ts, std::int64_t active,
                                  double productivity) {
  db::ActivityIntervalData i;
  i.id = "i" + std::to_string(ts);
  i.session_id = "0b6f3c2e-8d1a-4b7e-9c55-2f1e0a9d7c31";
  i.timestamp = ts;
  i.application_name = std::move(app);
  i.active_duration = active;
  i.idle_duration = 60 - active;
  i.productivity_score = productivity;
  return i;
}

class Summary : public ::testing::Test {
 protected:
  void SetUp() override { log_in("ada@example.test"); }
  void TearDown() override { *state::CURRENT_USER->lock() = std::nullopt; }

  static void log_in(std::string email) {
    state::User u;
    u.user_id = 42;
    u.organisation_id = 7;
    u.email = std::move(email);
    *state::CURRENT_USER->lock() = u;
  }

  // The fields every builder takes from the logged-in user and the machine.
  static SessionSummaryData who_and_where() {
    SessionSummaryData s;
    s.user_id = 42;
    s.org_id = 7;
    s.user_email = "ada@example.test";
    s.timezone = "+0230";
    s.device_id = "desk-01";
    s.device_name = "desk-01";
    return s;
  }

  platform::FakeClock clock_{{1'700'000'500, 0}, 2 * 3600 + 30 * 60};
  platform::FakeEnv env_{{{"COMPUTERNAME", "desk-01"}}};
  console::Capture console_;
};

TEST_F(Summary, FromIntervalsAddsUpClassifiesAndAverages) {
  auto a = interval("Code", 1'700'000'120, 50, 0.7);  // productive (bound inclusive)
  a.keystrokes = 100;
  a.mouse_clicks = 10;
  a.mouse_moves = 300;
  a.window_switches = 1;
  a.focus_score = 0.9;
  a.unusual_patterns = {"rapid_clicks", "bot_like"};
  auto b = interval("Browser", 1'700'000'000, 40, 0.3);  // distracting (bound inclusive)
  b.keystrokes = 5;
  b.focus_score = 0.3;
  b.domain = "news.test";
  auto c = interval("Code", 1'700'000'060, 30, 0.5);  // neutral
  c.mouse_clicks = 2;
  c.domain = "";
  c.unusual_patterns = {"x"};

  SessionSummaryData s = create_session_summary({a, b, c});

  SessionSummaryData want = who_and_where();
  want.session_id = a.session_id;
  want.start_time = 1'700'000'000;
  want.end_time = 1'700'000'120;
  want.total_duration = 120;
  want.active_time = 120;
  want.idle_time = 60;
  want.productive_time = 50;
  want.distracting_time = 40;
  want.neutral_time = 30;
  want.total_keystrokes = 105;
  want.total_mouse_clicks = 12;
  want.total_mouse_moves = 300;
  want.total_window_switches = 1;
  want.average_focus_score = (0.9 + 0.3 + 0.0) / 3;
  want.average_productivity_score = (0.7 + 0.3 + 0.5) / 3;
  want.intervals_count = 3;
  want.top_applications = {{"Code", 80}, {"Browser", 40}};
  want.top_websites = {{"news.test", 40}, {"", 30}};
  want.unusual_patterns_detected = 3;
  EXPECT_EQ(s, want);
  EXPECT_EQ(console_.out_lines(),
            std::vector<std::string>{"🔤 Creating session summary for session: 0b6f3c2e..."});
}

TEST_F(Summary, SingleIntervalHasNoDurationAndItsOwnScores) {
  auto only = interval("Code", 1'700'000'000, 60, 0.8);
  only.focus_score = 0.65;
  SessionSummaryData s = create_session_summary({only});
  EXPECT_EQ(s.start_time, 1'700'000'000);
  EXPECT_EQ(s.end_time, 1'700'000'000);
  EXPECT_EQ(s.total_duration, 0);
  EXPECT_EQ(s.average_focus_score, 0.65);
  EXPECT_EQ(s.average_productivity_score, 0.8);
}

TEST_F(Summary, TopListsKeepTenLargestFirst) {
  std::vector<db::ActivityIntervalData> intervals;
  for (int n = 1; n <= 12; ++n) {
    auto i = interval("app" + std::to_string(n), 1'700'000'000 + n, n, 0.5);
    i.domain = "site" + std::to_string(n) + ".test";
    intervals.push_back(i);
  }
  intervals.push_back(interval("app1", 1'700'000'100, 20, 0.5));  // app1 now leads with 21

  SessionSummaryData s = create_session_summary(intervals);
  ASSERT_EQ(s.top_applications.size(), 10u);
  EXPECT_EQ(s.top_applications.front(), (NamedSecondsData{"app1", 21}));
  EXPECT_EQ(s.top_applications[1], (NamedSecondsData{"app12", 12}));
  EXPECT_EQ(s.top_applications.back(), (NamedSecondsData{"app4", 4}));
  ASSERT_EQ(s.top_websites.size(), 10u);
  EXPECT_EQ(s.top_websites.front(), (NamedSecondsData{"site12.test", 12}));
  EXPECT_EQ(s.top_websites.back(), (NamedSecondsData{"site3.test", 3}));
}

TEST_F(Summary, UserFieldsFollowWhoIsLoggedIn) {
  auto one = std::vector{interval("Code", 1'700'000'000, 60, 0.8)};

  log_in("");
  SessionSummaryData no_email = create_session_summary(one);
  EXPECT_EQ(no_email.user_id, 42);
  EXPECT_EQ(no_email.user_email, std::nullopt);

  *state::CURRENT_USER->lock() = std::nullopt;
  console_.clear();
  for (const SessionSummaryData& s :
       {create_session_summary(one), create_minimal_session_summary("s", {}),
        create_empty_session_summary()}) {
    EXPECT_EQ(s.user_id, std::nullopt);
    EXPECT_EQ(s.org_id, 0);
    EXPECT_EQ(s.user_email, std::nullopt);
  }
  int warnings = 0;
  for (const auto& line : console_.out_lines())
    warnings += line == "⚠️ Warning - No user context available for session summary";
  EXPECT_EQ(warnings, 3);
}

TEST_F(Summary, EmptyFirstIdIsWarnedAndKept) {
  auto i = interval("Code", 1'700'000'000, 60, 0.8);
  i.session_id = "";
  EXPECT_EQ(create_session_summary({i}).session_id, "");
  EXPECT_TRUE(console_.contains("⚠️ Warning - first interval has empty session_id"));
}

TEST_F(Summary, MinimalSpansTheVisitsOrIsNow) {
  db::BrowserEventData late;
  late.session_id = "s1";
  late.timestamp = 1'700'000'300;
  db::BrowserEventData early = late;
  early.timestamp = 1'700'000'100;

  SessionSummaryData with_visits = create_minimal_session_summary("s1", {late, early});
  SessionSummaryData want = who_and_where();
  want.session_id = "s1";
  want.start_time = 1'700'000'100;
  want.end_time = 1'700'000'300;
  want.total_duration = 200;
  EXPECT_EQ(with_visits, want);
  EXPECT_TRUE(console_.contains("🔤 Creating minimal session summary for session: s1"));

  SessionSummaryData none = create_minimal_session_summary("s1", {});
  EXPECT_EQ(none.start_time, 1'700'000'500);
  EXPECT_EQ(none.end_time, 1'700'000'500);
  EXPECT_EQ(none.total_duration, 0);
}

TEST_F(Summary, EmptyHasAFreshIdAndZeroEnd) {
  SessionSummaryData a = create_session_summary({});
  SessionSummaryData b = create_empty_session_summary();
  EXPECT_EQ(a.session_id.size(), 36u);
  EXPECT_EQ(a.session_id[14], '4');
  EXPECT_NE(a.session_id, b.session_id);
  EXPECT_EQ(a.end_time, 0);  // present, not absent
  EXPECT_EQ(a.start_time, 0);
  EXPECT_EQ(a.intervals_count, 0);
  EXPECT_EQ(a.device_id, "desk-01");
  EXPECT_EQ(a.timezone, "+0230");
}

TEST_F(Summary, TimezoneIsTheLocalOffsetNow) {
  const struct {
    int offset;
    const char* text;
  } cases[] = {{0, "+0000"}, {-5 * 3600, "-0500"}, {5 * 3600 + 45 * 60, "+0545"}};
  for (const auto& c : cases) {
    clock_.set_utc_offset(c.offset);
    EXPECT_EQ(create_empty_session_summary().timezone, c.text) << c.offset;
  }
}

TEST_F(Summary, ValidationNamesTheFirstMismatch) {
  auto good = interval("Code", 1, 1, 0.5);
  good.session_id = "s1";
  auto bad = good;
  bad.session_id = "s2";
  db::BrowserEventData visit;
  visit.session_id = "s1";
  db::BrowserEventData bad_visit;
  bad_visit.session_id = "";
  SessionSummaryData summary;
  summary.session_id = "s1";
  SessionSummaryData wrong_summary;
  wrong_summary.session_id = "s9";

  const struct {
    std::vector<db::ActivityIntervalData> intervals;
    std::vector<db::BrowserEventData> visits;
    SessionSummaryData summary;
    std::string error;  // "" for success
  } cases[] = {
      {{good, good}, {visit}, summary, ""},
      {{}, {}, summary, ""},
      {{bad},
       {bad_visit},
       wrong_summary,
       "Session summary has wrong session_id: expected 's1', got 's9'"},
      {{bad, good}, {}, summary, "Interval 0 has wrong session_id: expected 's1', got 's2'"},
      {{good, bad},
       {bad_visit},
       summary,
       "Interval 1 has wrong session_id: expected 's1', got 's2'"},
      {{good},
       {visit, bad_visit},
       summary,
       "Browser event 1 has wrong session_id: expected 's1', got ''"},
  };
  for (const auto& c : cases) {
    console_.clear();
    auto r = validate_session_summary("s1", c.intervals, c.visits, c.summary);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(console_.out_lines(),
                std::vector<std::string>{"✅ Session ID consistency validated for session: s1"});
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      EXPECT_TRUE(console_.lines().empty());
    }
  }
}

TEST(ShortSessionId, CutsAfterEightBytes) {
  const struct {
    const char* id;
    const char* shown;
  } cases[] = {{"", "N/A"},
               {"abc", "abc"},
               {"12345678", "12345678"},
               {"123456789", "12345678..."},
               {"0b6f3c2e-8d1a-4b7e-9c55-2f1e0a9d7c31", "0b6f3c2e..."}};
  for (const auto& c : cases) EXPECT_EQ(short_session_id(c.id), c.shown) << c.id;
}

}  // namespace
}  // namespace vl::sync
