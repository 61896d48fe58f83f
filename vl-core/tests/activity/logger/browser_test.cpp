#include "activity/logger/browser.h"

#include <gtest/gtest.h>

#include "db/browser_event.h"
#include "json/value.h"
#include "logger_fixture.h"

namespace vl::activity::logger::test {
namespace {

class BrowserVisits : public LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    *CURRENT_SESSION_ID->lock() = "s1";
  }

  Status<> record(std::string_view event_json) {
    auto event = json::parse(event_json);
    EXPECT_TRUE(event) << event_json;
    return record_browser_event(db(), *event);
  }

  // The stored columns that the event fills, "|"-joined.
  std::vector<std::string> stored() {
    return rows(
        "SELECT session_id, timestamp, event_type, url, domain, page_title, duration, "
        "user_agent, referrer, viewport_width, viewport_height, scroll_depth, click_count, "
        "form_interactions, synced_to_server, created_at, length(id) FROM browser_events");
  }

  // A visit's end as stored at `stored_at` (0: long before any window).
  void add_ended(std::string_view id, std::string_view session, std::int64_t ended_at,
                 std::int64_t duration, std::string_view type = "visit_ended",
                 std::int64_t stored_at = 0) {
    exec(
        fmt::format("INSERT INTO browser_events (id, session_id, timestamp, event_type, url, "
                    "domain, page_title, duration, created_at) VALUES ('{}', '{}', {}, '{}', "
                    "'https://a.test/', 'a.test', 't', {}, {})",
                    id, session, ended_at, type, duration, stored_at));
  }
  std::string reconciled_of(std::string_view id) {
    return one(fmt::format("SELECT reconciled FROM browser_events WHERE id = '{}'", id));
  }
  std::string duration_of(std::string_view id) {
    return one(fmt::format("SELECT duration FROM browser_events WHERE id = '{}'", id));
  }
};

TEST_F(BrowserVisits, EventsFillTheirDefaultsAndCoerceTheirNumbers) {
  struct Case {
    const char* event;
    std::string row;
  };
  const std::string now = std::to_string(kT0);
  const Case cases[] = {
      {R"({"event_type":"visit_started","url":"https://docs.example.com/a?b","title":"Docs",
           "timestamp":1699999990,"duration":0})",
       "s1|1699999990|visit_started|https://docs.example.com/a?b|docs.example.com|Docs|0|NULL|"
       "NULL|NULL|NULL|NULL|NULL|NULL|0|" +
           now + "|36"},
      // defaults: page_view, the current time, duration 0; page title from the window title
      {R"({"url":"https://x.test/","window_title":"W","application_name":"A"})",
       "s1|" + now + "|page_view|https://x.test/|x.test|W|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|0|" +
           now + "|36"},
      // negative or fractional times and durations are replaced
      {R"({"url":"https://x.test/","timestamp":-5,"duration":1.5,"application_name":"A"})",
       "s1|" + now + "|page_view|https://x.test/|x.test|A|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|0|" +
           now + "|36"},
      {R"({"url":"https://x.test/","timestamp":1.5,"duration":-5})",
       "s1|" + now + "|page_view|https://x.test/|x.test||0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|0|" +
           now + "|36"},
      // an empty page_title wins over a title; counts keep their low 32 bits
      {R"({"url":"CHROME://settings","page_title":"","title":"T","user_agent":"UA",
           "referrer":"https://r.test/","viewport_width":4294967297,"viewport_height":800,
           "scroll_depth":3,"click_count":4294967295,"form_interactions":2,"event_type":7})",
       "s1|" + now +
           "|page_view|CHROME://settings|settings||0|UA|https://r.test/|1|800|3.0|"
           "4294967295|2|0|" +
           now + "|36"},
      // values of other JSON types count as absent
      {R"({"url":"https://x.test/","user_agent":5,"viewport_width":-1,"scroll_depth":"9",
           "click_count":2.5})",
       "s1|" + now + "|page_view|https://x.test/|x.test||0|NULL|NULL|NULL|NULL|NULL|NULL|NULL|0|" +
           now + "|36"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    exec("DELETE FROM browser_events");
    console_.clear();
    auto r = record(c.event);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(stored(), std::vector<std::string>{c.row});
    ASSERT_EQ(console_.out_lines().size(), 1u);
    EXPECT_TRUE(console_.out_lines()[0].starts_with("🌐 Browser activity recorded: "));
  }
  EXPECT_EQ(console_.out_lines()[0], "🌐 Browser activity recorded: page_view - x.test");
}

TEST_F(BrowserVisits, EventsOutsideASessionOrWithoutAPageAreSkipped) {
  struct Case {
    const char* event;
    const char* message;
  };
  const Case cases[] = {
      {R"({"event_type":"visit_ended"})",
       "⚠️ Skipped browser activity: visit_ended with URL: ''"},
      {R"({"url":5})", "⚠️ Skipped browser activity: unknown with URL: ''"},
      {R"({"url":"","event_type":"visit_started"})",
       "⚠️ Skipped browser activity: visit_started with URL: ''"},
      {R"({"url":"about:blank","event_type":"visit_started"})",
       "⚠️ Skipped browser activity: visit_started with URL: 'about:blank'"},
      {R"({"url":"chrome://newtab/","event_type":1})",
       "⚠️ Skipped browser activity: unknown with URL: 'chrome://newtab/'"},
      {R"([1,2])", "⚠️ Skipped browser activity: unknown with URL: ''"},
  };
  for (const Case& c : cases) {
    console_.clear();
    ASSERT_TRUE(record(c.event)) << c.event;
    EXPECT_EQ(console_.out_lines(), std::vector<std::string>{c.message}) << c.event;
  }

  CURRENT_SESSION_ID->lock()->clear();
  console_.clear();
  ASSERT_TRUE(record(R"({"url":"https://x.test/"})"));
  EXPECT_EQ(console_.out_lines(),
            std::vector<std::string>{"⚠️ No active session - browser activity ignored"});
  EXPECT_EQ(one("SELECT COUNT(*) FROM browser_events"), "0");
}

TEST_F(BrowserVisits, StoreFailuresAreReturned) {
  auto event = *json::parse(R"({"url":"https://x.test/"})");
  auto no_db = record_browser_event(nullptr, event);
  ASSERT_FALSE(no_db);
  EXPECT_EQ(no_db.error(), "DB pool not initialised \u2014 call db::init_db() at startup");
  fail_inserts("browser_events", 1);
  auto failed = record_browser_event(db(), event);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Driver error: injected failure");
}

// Reconciliation scales the seconds of the visits ended in (start, end] that lie inside that
// window, when they add up to more than the active seconds.
TEST_F(BrowserVisits, ReconciliationScalesOnlyTheSecondsInsideTheWindow) {
  const std::int64_t w = kT0;  // window (w, w + 60]
  struct Visit {
    const char* id;
    std::int64_t ended_at;
    std::int64_t duration;
    std::int64_t expected;
  };
  struct Case {
    const char* name;
    std::uint64_t active;
    std::vector<Visit> visits;
    bool reconciled;
  };
  const Case cases[] = {
      {"two visits, 60 s raw, 45 active: 22.5 rounds away from zero",
       45,
       {{"a", w + 30, 30, 23}, {"b", w + 59, 30, 23}},
       true},
      {"together below the active time", 45, {{"a", w + 20, 20, 20}, {"b", w + 50, 10, 10}}, false},
      {"zero and negative durations add nothing and stay",
       10,
       {{"a", w + 40, 40, 10}, {"z", w + 41, 0, 0}, {"n", w + 42, -3, -3}},
       true},
      {"a visit ended at the window's end is in it, one ended at its start in the one before",
       10,
       {{"end", w + 60, 20, 10}, {"start", w, 50, 50}},
       true},
      {"a long visit keeps the seconds before the window",
       20,
       {{"long", w + 30, 150, 135}, {"short", w + 50, 10, 5}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM browser_events");
    for (const Visit& v : c.visits) add_ended(v.id, "s1", v.ended_at, v.duration);
    console_.clear();
    auto r = reconcile_visit_durations(db(), w, w + 60, c.active, "s1");
    ASSERT_TRUE(r) << r.error();
    for (const Visit& v : c.visits)
      EXPECT_EQ(duration_of(v.id), std::to_string(v.expected)) << v.id;
    EXPECT_EQ(console_.contains("🌐 Browser reconciled: "), c.reconciled);
  }
  EXPECT_EQ(console_.out_lines().back(),
            "🌐 Browser reconciled: raw=40s → adjusted=20s (scale=0.500)");
}

TEST_F(BrowserVisits, ReconciliationLeavesOtherRowsAlone) {
  const std::int64_t w = kT0;
  add_ended("mine", "s1", w + 30, 60);
  add_ended("other-session", "s2", w + 30, 60);
  add_ended("started", "s1", w + 30, 60, "visit_started");
  add_ended("earlier", "s1", w, 60);
  ASSERT_TRUE(reconcile_visit_durations(db(), w, w + 60, 15, "s1"));
  EXPECT_EQ(duration_of("mine"), "45") << "30 s inside scaled to 15, 30 s before kept";
  EXPECT_EQ(duration_of("other-session"), "60");
  EXPECT_EQ(duration_of("started"), "60");
  EXPECT_EQ(duration_of("earlier"), "60");

  // Nothing to do without active seconds or session.
  ASSERT_TRUE(reconcile_visit_durations(db(), w, w + 60, 0, "s1"));
  ASSERT_TRUE(reconcile_visit_durations(nullptr, w, w + 60, 10, ""));
  EXPECT_EQ(duration_of("mine"), "45");
  EXPECT_FALSE(reconcile_visit_durations(nullptr, w, w + 60, 10, "s1"));
}

TEST_F(BrowserVisits, EveryVisitIsReconciledOnceEvenWhenItsEndIsStoredAfterItsTick) {
  const std::int64_t t = kT0;
  // Tick 1, window (t - 60, t]: two visits ended in it, 30 s each, 45 s active.
  add_ended("a", "s1", t - 30, 30);
  add_ended("b", "s1", t - 10, 30);
  ASSERT_TRUE(reconcile_visit_durations(db(), t - 60, t, 45, "s1"));
  EXPECT_EQ(duration_of("a"), "23");
  EXPECT_EQ(reconciled_of("a"), "1");
  // The same window again (or a later one) does not scale them a second time.
  ASSERT_TRUE(reconcile_visit_durations(db(), t - 60, t, 10, "s1"));
  EXPECT_EQ(duration_of("b"), "23");

  // A visit that ended one second before the tick, its end stored just after it; a visit
  // ended inside the next window; one ended after it.
  add_ended("late", "s1", t - 1, 40, "visit_ended", t);
  add_ended("inside", "s1", t + 30, 20, "visit_ended", t + 30);
  add_ended("future", "s1", t + 61, 20, "visit_ended", t + 61);
  console_.clear();
  ASSERT_TRUE(reconcile_visit_durations(db(), t, t + 60, 15, "s1"));
  // Raw 40 (the late one's seconds in its own minute) + 20 = 60, scaled to 15.
  EXPECT_EQ(duration_of("late"), "10");
  EXPECT_EQ(duration_of("inside"), "5");
  EXPECT_EQ(duration_of("future"), "20");
  EXPECT_EQ(reconciled_of("late"), "1");
  EXPECT_EQ(reconciled_of("future"), "0");
  EXPECT_TRUE(console_.contains("🌐 Browser reconciled: raw=60s → adjusted=15s (scale=0.250)"));
  EXPECT_EQ(duration_of("a"), "23") << "never twice";

  // A visit that ended during an earlier tick without a browser in front (stored then) is
  // marked without counting: its seconds lie in no window reconciled here.
  add_ended("app-switch", "s1", t + 70, 50, "visit_ended", t + 70);
  ASSERT_TRUE(reconcile_visit_durations(db(), t + 180, t + 240, 5, "s1"));
  EXPECT_EQ(duration_of("app-switch"), "50");
  EXPECT_EQ(reconciled_of("app-switch"), "1");
}

// A visit over three one-minute intervals, ended in the third: each tick reconciles its own
// window, so only the third one touches it, and only for its last 30 s.
TEST_F(BrowserVisits, AVisitSpanningSeveralIntervalsIsScaledOnce) {
  const std::int64_t t = kT0;
  add_ended("long", "s1", t + 150, 150);
  add_ended("next", "s1", t + 200, 20);
  for (std::int64_t tick = t + 60; tick <= t + 240; tick += 60) {
    ASSERT_TRUE(reconcile_visit_durations(db(), tick - 60, tick, 10, "s1"));
  }
  EXPECT_EQ(duration_of("long"), "130") << "[120,150) of 30 s scaled to 10";
  EXPECT_EQ(duration_of("next"), "10") << "reconciled by the fourth window only";
}

}  // namespace
}  // namespace vl::activity::logger::test
