#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/activity_queries.h"
#include "db/break_queries.h"
#include "db/schema.h"
#include "db/sync_queries.h"
#include "db_test_util.h"
#include "platform/console.h"

namespace vl::db {
namespace {

using test::exec;
using test::one;
using test::rows;
using Lines = std::vector<std::string>;

class RecordQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Capture quiet;
    pool_ = file_.pool();
    ASSERT_TRUE(pool_);
    ASSERT_TRUE(run_migrations(*pool_).ok());
  }
  Connection& conn() {
    if (!conn_) conn_.emplace(file_.connect());
    return *conn_;
  }
  Pool& pool() { return *pool_; }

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

 private:
  test::DbFile file_;
  std::unique_ptr<Pool> pool_;
  std::optional<Connection> conn_;
};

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

}  // namespace
}  // namespace vl::db
