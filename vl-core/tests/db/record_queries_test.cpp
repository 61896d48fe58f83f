#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "db/activity_queries.h"
#include "db/break_queries.h"
#include "db/schema.h"
#include "db/sync_queries.h"
#include "db_test_util.h"
#include "platform/console.h"
#include "state/current_user.h"

namespace vl::db {
namespace {

using test::exec;
using test::one;
using test::rows;
using Lines = std::vector<std::string>;

class RecordQueries : public test::MigratedDb {
 protected:
  // A stored interval with only what the reads filter and order on set.
  void add_interval(std::string_view id, std::string_view session, std::string_view user,
                    std::int64_t timestamp, int synced = 0, int recovered = 0) {
    exec(conn(), fmt::format("INSERT INTO activity_intervals (id, session_id, user_id, device_id, "
                             "timestamp, local_timestamp, utc_timestamp, timezone, "
                             "application_name, window_title, activity_type, category, "
                             "interval_duration, active_duration, idle_duration, "
                             "synced_to_server, created_at, updated_at, recovered) VALUES "
                             "('{}', '{}', '{}', 'dev', {}, 'l', 'u', 'UTC', 'app', 'win', "
                             "'work', 'neutral', 60, 60, 0, {}, 1, 1, {})",
                             id, session, user, timestamp, synced, recovered));
  }
  void add_visit(std::string_view id, std::string_view session, std::string_view user,
                 std::int64_t timestamp, int synced = 0) {
    exec(conn(), fmt::format("INSERT INTO browser_events (id, session_id, user_id, org_id, "
                             "timestamp, event_type, url, domain, page_title, duration, "
                             "synced_to_server, created_at) VALUES ('{}', '{}', '{}', '7', {}, "
                             "'visit', 'https://a.test/', 'a.test', 'A', 30, {}, 1)",
                             id, session, user, timestamp, synced));
  }
};

// Logs a user in for the life of the object.
class LoggedIn {
 public:
  LoggedIn(std::uint64_t user_id, std::uint64_t org_id) {
    state::User u;
    u.id = "uuid-of-user";
    u.user_id = user_id;
    u.organisation_id = org_id;
    *state::CURRENT_USER->lock() = u;
  }
  ~LoggedIn() { state::CURRENT_USER->lock()->reset(); }
};

ActivityInterval sample_interval(std::string id) {
  ActivityInterval i;
  i.id = std::move(id);
  i.session_id = "s";
  i.device_id = "dev";
  i.timestamp = 1'700'000'000;
  i.local_timestamp = "2023-11-14T22:13:20+00:00";
  i.utc_timestamp = "2023-11-14T22:13:20+00:00";
  i.timezone = "UTC";
  i.application_name = "editor";
  i.window_title = "main.cpp";
  i.activity_type = "work";
  i.category = "productive";
  i.interval_duration = 60;
  i.active_duration = 50;
  i.idle_duration = 10;
  i.keystrokes = 4'000'000'000u;
  i.focus_score = 0.75;
  i.created_at = 1'700'000'000;
  i.updated_at = 1'700'000'001;
  return i;
}

template <typename T>
std::vector<std::string> ids(const std::vector<T>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r.id);
  return out;
}

TEST_F(RecordQueries, OpenBreakIsTheNewestWithoutEnd) {
  exec(conn(),
       "INSERT INTO breaks (id, session_id, user_id, org_id, break_type, reason, project_id, "
       "start_time, intended_duration_seconds, end_time, created_at) VALUES "
       "('early', 's', '42', '7', 'Lunch', NULL, NULL, 100, 600, NULL, 100), "
       "('late', 's', '42', '7', 'Coffee', 'tired', 5, 200, 300, NULL, 200), "
       "('closed', 's', '42', '7', 'Break', NULL, NULL, 300, 300, 400, 300), "
       "('other', 's', '43', '7', 'Break', NULL, NULL, 500, 300, NULL, 500)");
  auto open = get_open_break(pool(), "42");
  ASSERT_TRUE(open.ok()) << open.error().display();
  ASSERT_TRUE(open->has_value());
  EXPECT_EQ(**open, (OpenBreak{"late", "s", "Coffee", "tired", 5, std::nullopt, std::nullopt,
                               std::nullopt, 200, 300}));
  exec(conn(), "UPDATE breaks SET end_time = 1 WHERE user_id = '42'");
  EXPECT_EQ(*get_open_break(pool(), "42"), std::nullopt);
}

TEST_F(RecordQueries, UnsyncedIntervalsFilterStrictlyAndLimitOldestFirst) {
  add_interval("at-100", "s", "42", 100);
  add_interval("t-104", "s", "42", 104);
  add_interval("t-101", "s", "42", 101);
  add_interval("t-103", "s2", "42", 103);
  add_interval("t-102", "s", "42", 102);
  add_interval("synced", "s", "42", 150, 1);
  add_interval("other-user", "s", "43", 150);
  add_interval("no-session", "", "42", 150);

  auto all = get_unsynced_intervals(pool(), "42", 100, 5000);
  ASSERT_TRUE(all.ok()) << all.error().display();
  EXPECT_EQ(ids(*all), (Lines{"t-101", "t-102", "t-103", "t-104"}));
  EXPECT_EQ(ids(*get_unsynced_intervals(pool(), "42", 100, 2)), (Lines{"t-101", "t-102"}));
  EXPECT_TRUE(get_unsynced_intervals(pool(), "42", 100, 0)->empty());
  EXPECT_EQ(get_unsynced_intervals(pool(), "42", 100, -1)->size(), 4u);
  EXPECT_EQ(ids(*get_unsynced_intervals(pool(), "43", 0, 10)), Lines{"other-user"});
}

TEST_F(RecordQueries, IntervalRowsConvertToRecords) {
  add_interval("i1", "s", "", 10, 0, 1);
  exec(conn(),
       "UPDATE activity_intervals SET unusual_patterns = ' [\"a\", \"b\"] ', tags = '[1, 2]', "
       "keystrokes = 4294967297, project_id = -1, page_title = 'P', synced_to_server = 2");
  auto list = get_session_intervals(pool(), "s");
  ASSERT_TRUE(list.ok()) << list.error().display();
  ASSERT_EQ(list->size(), 1u);
  const ActivityInterval& i = list->front();
  EXPECT_EQ(i.user_id, std::nullopt);
  EXPECT_EQ(i.unusual_patterns, (Lines{"a", "b"}));
  EXPECT_TRUE(i.tags.empty());
  EXPECT_EQ(i.keystrokes, 1u);  // low 32 bits
  EXPECT_EQ(i.project_id, 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(i.page_title, "P");
  EXPECT_EQ(i.url, std::nullopt);
  EXPECT_TRUE(i.synced_to_server);
  EXPECT_FALSE(i.recovered);
}

TEST_F(RecordQueries, SessionIntervalsComeOldestFirst) {
  add_interval("b", "s", "42", 200);
  add_interval("a", "s", "42", 100);
  add_interval("x", "other", "42", 150);
  add_interval("c", "s", "43", 300, 1);
  EXPECT_EQ(ids(*get_session_intervals(pool(), "s")), (Lines{"a", "b", "c"}));
  EXPECT_TRUE(get_session_intervals(pool(), "none")->empty());
}

TEST_F(RecordQueries, UnreadableRowFailsTheWholeList) {
  add_interval("a", "s", "42", 100);
  add_interval("b", "s", "42", 200);
  exec(conn(), "UPDATE activity_intervals SET keystrokes = 1.5 WHERE id = 'b'");
  auto r = get_session_intervals(pool(), "s");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), DbError::Kind::Driver);
  EXPECT_NE(r.error().display().find("keystrokes"), std::string::npos) << r.error().display();
  EXPECT_FALSE(get_unsynced_intervals(pool(), "42", 0, 10).ok());
}

TEST_F(RecordQueries, UnsyncedBrowserEventsKeepEmptySessions) {
  add_visit("v2", "s", "42", 102);
  add_visit("v0", "s", "42", 100);
  add_visit("v1", "", "42", 101);
  add_visit("done", "s", "42", 103, 1);
  add_visit("theirs", "s", "43", 104);
  exec(conn(), "UPDATE browser_events SET click_count = 4294967299 WHERE id = 'v1'");
  auto list = get_unsynced_browser_events(pool(), "42", 100, 5000);
  ASSERT_TRUE(list.ok()) << list.error().display();
  EXPECT_EQ(ids(*list), (Lines{"v1", "v2"}));
  EXPECT_EQ(list->front().click_count, 3);
  EXPECT_EQ(list->front().viewport_width, std::nullopt);
  EXPECT_EQ(ids(*get_unsynced_browser_events(pool(), "42", 0, 1)), Lines{"v0"});
}

TEST_F(RecordQueries, InsertIntervalStoresEveryColumnOnce) {
  ActivityInterval i = sample_interval("i1");
  i.unusual_patterns = {"a", "b"};
  i.page_title = "it's \"quoted\"";
  i.task_id = 0xFFFFFFFFFFFFFFFFu;
  i.recovered = true;
  ASSERT_TRUE(insert_interval(pool(), i).ok());
  ActivityInterval second = sample_interval("i1");
  second.window_title = "changed";
  ASSERT_TRUE(insert_interval(pool(), second).ok());  // a duplicate id is ignored

  EXPECT_EQ(rows(conn(), "SELECT * FROM activity_intervals"),
            Lines{"i1|s|||dev|1700000000|2023-11-14T22:13:20+00:00|2023-11-14T22:13:20+00:00|UTC|"
                  "editor|main.cpp|it's \"quoted\"|NULL|NULL|NULL|work|productive|60|50|10|"
                  "4000000000|0|0|0|0.75|0.0|0.0|NULL|NULL|-1|NULL|NULL|[\"a\",\"b\"]|[]|NULL|"
                  "0|0|NULL|1700000000|1700000001|1"});
  // And it reads back as it went in, apart from the recovered flag the row does not carry.
  auto back = get_session_intervals(pool(), "s");
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->size(), 1u);
  ActivityInterval expected = i;
  expected.user_id = std::nullopt;
  expected.recovered = false;
  EXPECT_EQ(back->front(), expected);
}

TEST_F(RecordQueries, ConcurrentWritersAllLandThroughThePool) {
  constexpr int kThreads = 12, kEach = 40;  // more threads than pooled connections
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEach; ++n) {
        if (!insert_interval(pool(), sample_interval(fmt::format("t{}-{}", t, n)))) ++failures;
        // Every thread also races on one shared id.
        if (!insert_interval(pool(), sample_interval(fmt::format("shared-{}", n)))) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(one(conn(), "SELECT COUNT(*) FROM activity_intervals"),
            std::to_string(kThreads * kEach + kEach));
  EXPECT_LE(pool().size(), 10u);
}

TEST_F(RecordQueries, InsertIntervalOwnerStamps) {
  struct Case {
    std::optional<std::string> interval_user;
    bool logged_in;
    const char* expected;  // user_id|org_id
  };
  const Case cases[] = {
      {std::nullopt, true, "42|7"}, {"", true, "42|7"}, {"9", true, "9|7"},
      {std::nullopt, false, "|"},   {"9", false, "9|"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::optional<LoggedIn> user;
    if (c.logged_in) user.emplace(42, 7);
    ActivityInterval i = sample_interval(fmt::format("i{}", ++n));
    i.user_id = c.interval_user;
    ASSERT_TRUE(insert_interval(pool(), i).ok());
    EXPECT_EQ(one(conn(), fmt::format("SELECT user_id, org_id FROM activity_intervals WHERE "
                                      "id = 'i{}'",
                                      n)),
              c.expected)
        << n;
  }
}

SessionSummary sample_summary() {
  SessionSummary s;
  s.session_id = "s1";
  s.user_id = "42";
  s.device_id = "dev";
  s.device_name = "box (Linux)";
  s.start_time = 1000;
  s.end_time = 1600;
  s.total_duration = 600;
  s.active_time = 500;
  s.idle_time = 100;
  s.productive_time = 400;
  s.distracting_time = 50;
  s.neutral_time = 50;
  s.total_break_time = 30;
  s.break_sessions = {{"Coffee", 1100, 1130, 30, "tired"}};
  s.total_keystrokes = 10;
  s.total_mouse_clicks = 11;
  s.total_mouse_moves = 12;
  s.total_window_switches = 13;
  s.average_focus_score = 0.5;
  s.average_productivity_score = 0.25;
  s.intervals_count = 10;
  s.top_applications = {{"editor", 300}, {"shell", 200}};
  s.top_websites = {};
  s.unusual_patterns_detected = 2;
  s.synced_to_server = true;
  s.created_at = 1000;
  s.updated_at = 1600;
  return s;
}

TEST_F(RecordQueries, SessionSummaryUpsertUpdatesOnlyTheListedColumns) {
  {
    LoggedIn user(42, 7);
    ASSERT_TRUE(upsert_session_summary(pool(), sample_summary()).ok());
  }
  EXPECT_EQ(rows(conn(), "SELECT * FROM session_summaries"),
            Lines{"s1|42|7|dev|box (Linux)|1000|1600|600|500|100|400|50|50|30|10|11|12|13|0.5|"
                  "0.25|10|[[\"editor\",300],[\"shell\",200]]|[]|"
                  "[{\"break_type\":\"Coffee\",\"start_time\":1100,\"end_time\":1130,"
                  "\"duration\":30,\"reason\":\"tired\"}]|2|1|1000|1600"});

  SessionSummary later = sample_summary();
  later.user_id = std::nullopt;
  later.device_id = "other-dev";
  later.device_name = "other";
  later.start_time = 5;
  later.end_time = std::nullopt;
  later.total_duration = 900;
  later.break_sessions = {};
  later.top_websites = {{"a.test", 5}};
  later.intervals_count = 15;
  later.synced_to_server = false;
  later.created_at = 2000;
  later.updated_at = 2100;
  ASSERT_TRUE(upsert_session_summary(pool(), later).ok());  // nobody logged in now
  EXPECT_EQ(rows(conn(), "SELECT * FROM session_summaries"),
            Lines{"s1|42||dev|box (Linux)|1000|NULL|900|500|100|400|50|50|30|10|11|12|13|0.5|"
                  "0.25|15|[[\"editor\",300],[\"shell\",200]]|[[\"a.test\",5]]|[]|2|1|1000|"
                  "2100"});

  SessionSummary anonymous = sample_summary();
  anonymous.session_id = "s2";
  anonymous.user_id = std::nullopt;
  LoggedIn user(42, 7);
  ASSERT_TRUE(upsert_session_summary(pool(), anonymous).ok());
  EXPECT_EQ(one(conn(), "SELECT user_id, org_id FROM session_summaries WHERE session_id = 's2'"),
            "|7");
}

// Only the named session's flag goes back to 0; the others and the rest of the row stay.
TEST_F(RecordQueries, ResyncFlagTouchesOnlyTheNamedSession) {
  for (const char* id : {"s1", "s2"}) {
    SessionSummary summary = sample_summary();
    summary.session_id = id;
    summary.synced_to_server = true;
    ASSERT_TRUE(upsert_session_summary(pool(), summary).ok());
  }
  ASSERT_TRUE(flag_session_for_resync(pool(), "s1").ok());
  ASSERT_TRUE(flag_session_for_resync(pool(), "no-such-session").ok());
  EXPECT_EQ(rows(conn(),
                 "SELECT session_id, synced_to_server, updated_at FROM session_summaries "
                 "ORDER BY session_id"),
            (Lines{"s1|0|1600", "s2|1|1600"}));
}

TEST_F(RecordQueries, InsertBrowserEventStampsTheLoggedInUser) {
  BrowserEventData e;
  e.id = "v1";
  e.session_id = "s";
  e.timestamp = 100;
  e.event_type = "visit";
  e.url = "https://a.test/x";
  e.domain = "a.test";
  e.page_title = "A";
  e.duration = 30;
  e.click_count = -1;
  e.created_at = 100;
  {
    LoggedIn user(42, 7);
    ASSERT_TRUE(insert_browser_event(pool(), e).ok());
  }
  e.id = "v2";
  e.viewport_width = 1920;
  e.scroll_depth = 0.5;
  e.user_agent = "ua";
  e.synced_to_server = true;
  ASSERT_TRUE(insert_browser_event(pool(), e).ok());
  e.page_title = "ignored";
  ASSERT_TRUE(insert_browser_event(pool(), e).ok());
  EXPECT_EQ(rows(conn(), "SELECT * FROM browser_events ORDER BY id"),
            (Lines{"v1|s|42|7|100|visit|https://a.test/x|a.test|A|30|NULL|NULL|NULL|NULL|NULL|"
                   "4294967295|NULL|0|100|0",
                   "v2|s|||100|visit|https://a.test/x|a.test|A|30|ua|NULL|1920|NULL|0.5|"
                   "4294967295|NULL|1|100|0"}));
}

TEST_F(RecordQueries, LastSyncMarkIsOneRowPerUser) {
  {
    LoggedIn user(42, 7);
    ASSERT_TRUE(set_last_sync_timestamp(pool(), "42", 500).ok());
    EXPECT_EQ(*get_last_sync_timestamp(pool(), "42"), 500);
  }
  ASSERT_TRUE(set_last_sync_timestamp(pool(), "42", -600).ok());
  ASSERT_TRUE(set_last_sync_timestamp(pool(), "", 1).ok());
  LoggedIn other(43, 8);
  ASSERT_TRUE(set_last_sync_timestamp(pool(), "99", 2).ok());
  EXPECT_EQ(rows(conn(), "SELECT * FROM sync_metadata ORDER BY user_id"),
            (Lines{"last_sync_timestamp|||1", "last_sync_timestamp|42||-600",
                   "last_sync_timestamp|99|8|2"}));
  EXPECT_EQ(*get_last_sync_timestamp(pool(), "42"), -600);
  EXPECT_EQ(*get_last_sync_timestamp(pool(), "43"), std::nullopt);
}

}  // namespace
}  // namespace vl::db
