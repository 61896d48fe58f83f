#include "db/startup_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "db_test_util.h"
#include "fmt/format.h"

namespace vl::db {
namespace {

using test::exec;
using test::one;
using test::rows;

constexpr std::int64_t kNow = 1'800'000'000;

class StartupQueries : public test::MigratedDb {
 protected:
  void interval(const std::string& id, const std::string& session) {
    exec(conn(),
         fmt::format("INSERT INTO activity_intervals (id, session_id, device_id, timestamp, "
                     "local_timestamp, utc_timestamp, timezone, application_name, window_title, "
                     "activity_type, category, interval_duration, active_duration, idle_duration, "
                     "created_at, updated_at) VALUES ('{}', '{}', 'dev', {}, '', '', 'UTC', 'app', "
                     "'win', 'active', 'neutral', 60, 60, 0, {}, {})",
                     id, session, kNow, kNow, kNow));
  }
  void summary(const std::string& session, const std::string& end_time) {
    exec(conn(),
         fmt::format(
             "INSERT INTO session_summaries (session_id, device_id, device_name, "
             "start_time, end_time, created_at, updated_at) VALUES ('{}', 'dev', 'host', {}, {}, "
             "{}, {})",
             session, kNow - 10'000, end_time, kNow, kNow));
  }
  void event(const std::string& id, const std::string& session, const std::string& type,
             const std::string& url, std::int64_t at, std::int64_t duration) {
    exec(conn(), fmt::format("INSERT INTO browser_events (id, session_id, timestamp, event_type, "
                             "url, domain, page_title, duration, synced_to_server, created_at) "
                             "VALUES ('{}', '{}', {}, '{}', '{}', 'example.test', 't', {}, 1, {})",
                             id, session, at, type, url, duration, at));
  }
};

TEST_F(StartupQueries, MalformedIntervalsAreThoseWithoutASession) {
  interval("keep", "s1");
  interval("bad1", "");
  interval("bad2", "");
  auto deleted = delete_malformed_intervals(pool());
  ASSERT_TRUE(deleted) << deleted.error().message;
  EXPECT_EQ(*deleted, 2);
  EXPECT_EQ(rows(conn(), "SELECT id FROM activity_intervals"), std::vector<std::string>{"keep"});
  EXPECT_EQ(*delete_malformed_intervals(pool()), 0);
}

TEST_F(StartupQueries, OpenVisitsOfUnfinishedSessionsAreClosedOnce) {
  summary("open", "NULL");
  summary("done", std::to_string(kNow - 100));
  // Visits a crash left open: two hours and ten minutes old.
  event("long", "open", "visit_started", "https://a.test/", kNow - 7200, 0);
  event("short", "open", "visit_started", "https://b.test/", kNow - 600, 0);
  // A visit that ended properly, with its end event.
  event("ended", "open", "visit_started", "https://c.test/", kNow - 900, 0);
  event("ended-end", "open", "visit_ended", "https://c.test/", kNow - 800, 100);
  // The same address visited again later, still open: its earlier end is not its own.
  event("again", "open", "visit_started", "https://c.test/", kNow - 300, 0);
  // A session with an end time, and an event of another type.
  event("finished", "done", "visit_started", "https://d.test/", kNow - 500, 0);
  event("other", "open", "page_view", "https://e.test/", kNow - 500, 0);
  // A session without any summary.
  event("stray", "nosummary", "visit_started", "https://f.test/", kNow - 500, 0);

  auto closed = close_orphaned_browser_visits(pool(), kNow);
  ASSERT_TRUE(closed) << closed.error().message;
  EXPECT_EQ(*closed, 3);
  EXPECT_EQ(rows(conn(), "SELECT id, duration, synced_to_server FROM browser_events ORDER BY id"),
            (std::vector<std::string>{"again|300|0", "ended|0|1", "ended-end|100|1", "finished|0|1",
                                      "long|3600|0", "other|0|1", "short|600|0", "stray|0|1"}));

  // A later start leaves them as they are, synced or not.
  exec(conn(), "UPDATE browser_events SET synced_to_server = 1");
  auto again = close_orphaned_browser_visits(pool(), kNow + 50);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(one(conn(), "SELECT duration FROM browser_events WHERE id = 'short'"), "600");
  EXPECT_EQ(one(conn(), "SELECT COUNT(*) FROM browser_events WHERE synced_to_server = 0"), "0");
}

TEST_F(StartupQueries, AVisitStartedAfterTheClockReadsGetsNoNegativeDuration) {
  summary("open", "NULL");
  event("future", "open", "visit_started", "https://a.test/", kNow + 30, 0);
  ASSERT_TRUE(close_orphaned_browser_visits(pool(), kNow));
  EXPECT_EQ(one(conn(), "SELECT duration FROM browser_events"), "0");
}

}  // namespace
}  // namespace vl::db
