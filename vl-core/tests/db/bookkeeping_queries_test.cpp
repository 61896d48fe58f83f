#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/activity_queries.h"
#include "db/break_queries.h"
#include "db/schema.h"
#include "db/sync_queries.h"
#include "db/whole_number.h"
#include "db_test_util.h"
#include "platform/console.h"
#include "platform/fake/clock.h"

namespace vl::db {
namespace {

using test::exec;
using test::one;
using test::rows;
using Lines = std::vector<std::string>;

using Queries = test::MigratedDb;

TEST_F(Queries, UpdateBreakEndClosesTheBreakAndPrints) {
  exec(conn(),
       "INSERT INTO breaks (id, session_id, user_id, org_id, start_time, "
       "intended_duration_seconds, synced_to_server, created_at) "
       "VALUES ('b1', 's', '42', '7', 100, 900, 1, 100)");
  console::Capture capture;
  ASSERT_TRUE(update_break_end(pool(), "b1", 400, 300, true).ok());
  ASSERT_TRUE(update_break_end(pool(), "nope", 1, 2, false).ok());  // no row: still a success
  EXPECT_EQ(capture.out_lines(), (Lines{"📝 DB: Break ended — id=b1 duration=300s auto=true",
                                        "📝 DB: Break ended — id=nope duration=2s auto=false"}));
  EXPECT_EQ(rows(conn(),
                 "SELECT id, end_time, duration_seconds, was_auto_ended, "
                 "synced_to_server FROM breaks"),
            Lines{"b1|400|300|1|1"});
}

TEST(WholeNumber, ParsesOnlyWholeSignedNumbers) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"500", 500},
      {"+5", 5},
      {"-17", -17},
      {"0", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"abc", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parse_whole_number(text), expected) << '"' << text << '"';
}

TEST_F(Queries, LastSyncTimestampIsReadPerUser) {
  exec(conn(),
       "INSERT INTO sync_metadata (key, user_id, org_id, value) VALUES "
       "('last_sync_timestamp', '42', '7', '+500'), ('last_sync_timestamp', '43', '7', 'abc'), "
       "('other_key', '44', '7', '1')");
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"42", 500}, {"43", std::nullopt}, {"44", std::nullopt}, {"", std::nullopt}};
  for (const auto& [user, expected] : cases) {
    auto r = get_last_sync_timestamp(pool(), user);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(*r, expected) << user;
  }
}

TEST_F(Queries, FailedIntervalIsParkedOnceWithItsFirstRetryTime) {
  ASSERT_TRUE(insert_failed_interval(pool(), "i1", R"({"id":"i1"})", 1000).ok());
  ASSERT_TRUE(insert_failed_interval(pool(), "i1", R"({"id":"other"})", 2000).ok());
  EXPECT_EQ(rows(conn(), "SELECT * FROM failed_intervals"),
            Lines{R"(i1|{"id":"i1"}|1000|1|1005|1000)"});
}

TEST_F(Queries, SessionSyncedFlag) {
  exec(conn(),
       "INSERT INTO session_summaries (session_id, device_id, device_name, start_time, "
       "synced_to_server, created_at, updated_at) VALUES ('s1', 'd', 'n', 1, 1, 1, 1)");
  EXPECT_EQ(*get_session_synced_flag(pool(), "s1"), 1);
  EXPECT_EQ(*get_session_synced_flag(pool(), "s2"), std::nullopt);
}

TEST(ScaledDuration, RoundsHalfAwayFromZeroAndSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t duration;
    double factor;
    std::int64_t expected;
  };
  const Case cases[] = {
      {10, 0.5, 5},
      {5, 0.5, 3},
      {-5, 0.5, -3},
      {7, 1.0, 7},
      {3, 0.49, 1},
      {10, std::nan(""), 0},
      {1, std::numeric_limits<double>::infinity(), kMax},
      {1, -std::numeric_limits<double>::infinity(), kMin},
      {kMax, 2.0, kMax},
      {kMax, 1.0, kMax},  // 2^63 as a double is already out of range
      {kMin, 1.0, kMin},
      {0, std::nan(""), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scaled_duration(c.duration, c.factor), c.expected) << c.duration << " x " << c.factor;
}

TEST_F(Queries, RescaleUpdatesEachVisitAndSkipsMissingOnes) {
  exec(conn(),
       "INSERT INTO browser_events (id, session_id, timestamp, event_type, url, domain, "
       "page_title, duration, created_at) VALUES "
       "('v1', 's', 1, 'visit', 'u', 'd', 't', 10, 1), ('v2', 's', 2, 'visit', 'u', 'd', 't', 5, "
       "2), "
       "('v3', 's', 3, 'visit', 'u', 'd', 't', 9, 3)");
  ASSERT_TRUE(
      rescale_browser_event_durations(pool(), {{"v1", 10}, {"gone", 4}, {"v2", 5}}, 0.5).ok());
  EXPECT_EQ(rows(conn(), "SELECT id, duration FROM browser_events ORDER BY id"),
            (Lines{"v1|5", "v2|3", "v3|9"}));
  // The caller's durations count, not the stored ones.
  ASSERT_TRUE(rescale_browser_event_durations(pool(), {{"v3", 100}}, std::nan("")).ok());
  EXPECT_EQ(one(conn(), "SELECT duration FROM browser_events WHERE id = 'v3'"), "0");
  ASSERT_TRUE(rescale_browser_event_durations(pool(), {}, 2.0).ok());
}

TEST_F(Queries, RescaleStopsAtTheFirstFailingUpdate) {
  exec(conn(),
       "INSERT INTO browser_events (id, session_id, timestamp, event_type, url, domain, "
       "page_title, duration, created_at) VALUES "
       "('v1', 's', 1, 'visit', 'u', 'd', 't', 10, 1), ('v2', 's', 2, 'visit', 'u', 'd', 't', 8, "
       "2)");
  exec(conn(),
       "CREATE TRIGGER refuse BEFORE UPDATE ON browser_events WHEN old.id = 'v2' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto r = rescale_browser_event_durations(pool(), {{"v1", 10}, {"v2", 8}, {"v1", 1}}, 2.0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "refused");
  EXPECT_EQ(rows(conn(), "SELECT id, duration FROM browser_events ORDER BY id"),
            (Lines{"v1|20", "v2|8"}));
}

TEST_F(Queries, DailyTotalsAreOverwrittenNotAdded) {
  platform::FakeClock clock({1'700'000'000, 0});
  EXPECT_EQ(*get_daily_totals(pool(), "2026-01-01", "42"), (DailyTotals{0, 0}));
  ASSERT_TRUE(upsert_daily_totals(pool(), "2026-01-01", "42", "7", 100, 10).ok());
  clock.set({1'700'000'500, 0});
  ASSERT_TRUE(upsert_daily_totals(pool(), "2026-01-01", "42", "8", 80, 5).ok());
  ASSERT_TRUE(upsert_daily_totals(pool(), "2026-01-01", "43", "8", 1, 1).ok());
  EXPECT_EQ(*get_daily_totals(pool(), "2026-01-01", "42"), (DailyTotals{80, 5}));
  EXPECT_EQ(*get_daily_totals(pool(), "2026-01-02", "42"), (DailyTotals{0, 0}));
  EXPECT_EQ(rows(conn(), "SELECT * FROM daily_time_totals ORDER BY user_id"),
            (Lines{"2026-01-01|42|8|80|5|1700000500", "2026-01-01|43|8|1|1|1700000500"}));
}

TEST_F(Queries, StatementErrorsAreDriverErrors) {
  exec(conn(), "DROP TABLE daily_time_totals");
  auto r = get_daily_totals(pool(), "2026-01-01", "42");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "Driver error: no such table: daily_time_totals");
  exec(conn(),
       "CREATE TABLE daily_time_totals (date TEXT, user_id TEXT, total_seconds TEXT, "
       "break_seconds INTEGER)");
  exec(conn(), "INSERT INTO daily_time_totals VALUES ('d', 'u', 'many', 1)");
  auto bad = get_daily_totals(pool(), "d", "u");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind(), DbError::Kind::Driver);
}

}  // namespace
}  // namespace vl::db
