#include "time_tracking/totals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../db/db_test_util.h"
#include "../records/fixtures.h"
#include "cleanup/services.h"
#include "db/activity_queries.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "state/cells.h"
#include "state/current_user.h"

namespace vl::time_tracking {
namespace {

using namespace std::chrono_literals;
using db::test::exec;
using db::test::one;
using db::test::rows;

// Local time is UTC+05:45 throughout; the clock starts ten seconds before local midnight
// between the 10th and the 11th.
constexpr int kOffset = 5 * 3600 + 45 * 60;
constexpr std::int64_t kDayStart = 1'773'080'100;      // 2026-03-10 00:00:00 local
constexpr std::int64_t kNextDayStart = 1'773'166'500;  // 2026-03-11 00:00:00 local
constexpr std::int64_t kBeforeMidnight = kNextDayStart - 10;
constexpr const char* kDay = "2026-03-10";
constexpr const char* kNextDay = "2026-03-11";

class Totals : public db::test::MigratedDb {
 protected:
  void SetUp() override {
    MigratedDb::SetUp();
    state::set_daily_total_seconds(0);
    state::set_daily_break_seconds(0);
    state::TRACKED_DAY->lock()->clear();
    log_out();
  }
  void TearDown() override { log_out(); }

  static void log_in(std::uint64_t user_id = 42) {
    state::User user;
    user.user_id = user_id;
    user.organisation_id = 7;
    *state::CURRENT_USER->lock() = user;
  }
  static void log_out() { *state::CURRENT_USER->lock() = std::nullopt; }

  using Counts = std::pair<std::uint64_t, std::uint64_t>;
  static Counts counters() {
    return {state::DAILY_TOTAL_SECONDS->load(), state::get_daily_break_seconds()};
  }
  static std::string tracked_day() { return *state::TRACKED_DAY->lock(); }

  void store_totals(const char* day, const char* user, std::int64_t total, std::int64_t breaks) {
    ASSERT_TRUE(db::upsert_daily_totals(pool(), day, user, "7", total, breaks).ok());
  }
  std::vector<std::string> stored() {
    return rows(conn(),
                "SELECT date, user_id, org_id, total_seconds, break_seconds FROM "
                "daily_time_totals ORDER BY date, user_id");
  }
  void interval(const std::string& id, std::int64_t start, std::int64_t seconds) {
    auto i = records_test::plain_interval();
    i.id = id;
    i.user_id = "42";
    i.timestamp = start;
    i.interval_duration = seconds;
    ASSERT_TRUE(db::insert_interval(pool(), i).ok());
  }
  void a_break(const std::string& id, std::int64_t start, std::optional<std::int64_t> seconds) {
    auto stmt = conn().prepare(
        "INSERT INTO breaks (id, session_id, user_id, org_id, start_time, "
        "intended_duration_seconds, end_time, duration_seconds, created_at) "
        "VALUES (?, 's', '42', '7', ?, 600, ?, ?, ?)");
    ASSERT_TRUE(stmt.ok());
    std::optional<std::int64_t> end;
    if (seconds) end = start + *seconds;
    stmt->bind_all(id, start, end, seconds, start);
    ASSERT_TRUE(stmt->run().ok());
  }

  platform::FakeClock clock_{{kBeforeMidnight, 0}, kOffset};
  console::Capture console_;
};

TEST(LocalDayBounds, FollowTheOffsetOfTheClock) {
  struct Case {
    int offset;
    std::int64_t t;
    std::int64_t start;
  };
  const Case cases[] = {
      {kOffset, kBeforeMidnight, kDayStart},
      {kOffset, kNextDayStart, kNextDayStart},  // exactly at midnight
      {kOffset, kNextDayStart - 1, kDayStart},  // the day's last second
      {0, 86'400 * 3 + 5, 86'400 * 3},
      {-(3 * 3600 + 30 * 60), 100, -86'400 + 12'600},  // 1969-12-31 local, before the epoch
  };
  for (const auto& c : cases) {
    platform::FakeClock clock({c.t, 0}, c.offset);
    EXPECT_EQ(local_day_bounds(c.t), std::make_pair(c.start, c.start + 86'400))
        << c.offset << " " << c.t;
  }
}

TEST_F(Totals, LoadFillsTheCountersWithTodaysRow) {
  // Nobody logged in: the counters belong to nobody and no day.
  state::set_daily_total_seconds(5);
  *state::TRACKED_DAY->lock() = "2020-01-01";
  ASSERT_TRUE(load_time_tracking_data(&pool()).ok());
  EXPECT_EQ(counters(), Counts(0, 0));
  EXPECT_EQ(tracked_day(), "");
  EXPECT_TRUE(
      console_.contains("⚠️ load_time_tracking_data: no user logged in — counters zeroed"));

  log_in();
  ASSERT_TRUE(load_time_tracking_data(&pool()).ok());
  EXPECT_EQ(counters(), Counts(0, 0));
  EXPECT_EQ(tracked_day(), kDay);

  store_totals(kDay, "42", 3600, 600);
  store_totals(kDay, "43", 9, 9);
  store_totals(kNextDay, "42", 1, 1);
  ASSERT_TRUE(load_time_tracking_data(&pool()).ok());
  EXPECT_EQ(counters(), Counts(3600, 600));
  EXPECT_TRUE(
      console_.contains("✅ Loaded daily totals for user 42: 3600s total, 600s breaks "
                        "(2026-03-10)"));

  // A failed read changes nothing.
  *state::TRACKED_DAY->lock() = "kept";
  exec(conn(), "DROP TABLE daily_time_totals");
  EXPECT_FALSE(load_time_tracking_data(&pool()).ok());
  EXPECT_FALSE(load_time_tracking_data(nullptr).ok());
  EXPECT_EQ(counters(), Counts(3600, 600));
  EXPECT_EQ(tracked_day(), "kept");
}

TEST_F(Totals, TheSaveCommandStoresAbsoluteTotals) {
  log_in();
  // Both 0: nothing at all, not even the counters.
  state::set_daily_total_seconds(77);
  ASSERT_TRUE(save_current_session_time(0, 0, &pool()).ok());
  EXPECT_EQ(counters().first, 77u);
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(console_.out_lines().empty());

  struct Case {
    std::uint64_t seconds, breaks;
    const char* line;
  };
  const Case cases[] = {
      {0, 30, "💾 Saving absolute daily time: 0s total (0s work + 30s breaks)"},
      {100, 150, "💾 Saving absolute daily time: 100s total (0s work + 150s breaks)"},
      {4000, 600, "💾 Saving absolute daily time: 4000s total (3400s work + 600s breaks)"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(save_current_session_time(c.seconds, c.breaks, &pool()).ok());
    EXPECT_TRUE(console_.contains(c.line)) << c.line;
    EXPECT_EQ(counters(), Counts(c.seconds, c.breaks));
    EXPECT_EQ(
        stored(),
        (std::vector<std::string>{fmt::format("2026-03-10|42|7|{}|{}", c.seconds, c.breaks)}));
  }
  EXPECT_TRUE(console_.contains("✅ Absolute daily time saved successfully"));
  EXPECT_EQ(tracked_day(), kDay);

  // A failed write is the answer; the counters keep the new values.
  exec(conn(), "DROP TABLE daily_time_totals");
  auto failed = save_current_session_time(50, 5, &pool());
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().display().starts_with("Driver error: ")) << failed.error().display();
  EXPECT_EQ(counters(), Counts(50, 5));
}

TEST_F(Totals, NothingIsWrittenForNobodyOrForNoDay) {
  ASSERT_TRUE(save_current_session_time(100, 10, &pool()).ok());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(counters(), Counts(100, 10));

  log_in();
  state::TRACKED_DAY->lock()->clear();
  ASSERT_TRUE(save_daily_totals(&pool()).ok());
  EXPECT_TRUE(stored().empty());
}

TEST_F(Totals, CountersAreSavedUnderTheDayTheyBelongTo) {
  log_in();
  store_totals(kDay, "42", 1000, 100);
  ASSERT_TRUE(load_time_tracking_data(&pool()).ok());
  state::set_daily_total_seconds(1010);
  clock_.advance(20s);  // past midnight, before any total query
  ASSERT_TRUE(save_daily_totals(&pool()).ok());
  EXPECT_EQ(stored(), (std::vector<std::string>{"2026-03-10|42|7|1010|100"}));
  EXPECT_TRUE(
      console_.contains("💾 Saved daily totals for user 42: 1010s total, 100s breaks "
                        "(2026-03-10)"));
}

// The page's save of the old day's clock that lands after midnight stays the old day's; the
// new day starts from its own row at the day check, and saves after it are the new day's.
TEST_F(Totals, ASaveAfterMidnightKeepsTheCountersDay) {
  log_in();
  store_totals(kDay, "42", 28'000, 100);
  ASSERT_TRUE(load_time_tracking_data(&pool()).ok());
  ASSERT_TRUE(save_current_session_time(28'800, 100, &pool()).ok());  // 23:59:50
  clock_.advance(40s);                                                // 00:00:30
  ASSERT_TRUE(save_current_session_time(28'830, 100, &pool()).ok());
  EXPECT_EQ(stored(), (std::vector<std::string>{"2026-03-10|42|7|28830|100"}));
  EXPECT_EQ(get_today_total_time(&pool()), 0u) << "the new day carries none of the old seconds";
  EXPECT_EQ(tracked_day(), kNextDay);
  ASSERT_TRUE(save_current_session_time(25, 0, &pool()).ok());
  EXPECT_EQ(stored(),
            (std::vector<std::string>{"2026-03-10|42|7|28830|100", "2026-03-11|42|7|25|0"}));
}

TEST_F(Totals, TheFirstQueryAfterMidnightReloadsOnce) {
  log_in();
  store_totals(kDay, "42", 1000, 100);
  store_totals(kNextDay, "42", 30, 3);
  ASSERT_TRUE(load_time_tracking_data(&pool()).ok());
  EXPECT_EQ(get_today_total_time(&pool()), 1000u);
  clock_.advance(20s);
  EXPECT_EQ(get_today_total_time(&pool()), 30u);
  EXPECT_EQ(get_today_break_time(&pool()), 3u);
  int changes = 0;
  for (const auto& line : console_.out_lines()) changes += line.starts_with("📅 Date changed");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(
      console_.contains("📅 Date changed to 2026-03-11 — loaded 30s total, 3s breaks for user 42"));

  // After a logout the next query reloads for nobody.
  log_out();
  state::set_daily_total_seconds(0);
  state::set_daily_break_seconds(0);
  state::TRACKED_DAY->lock()->clear();
  EXPECT_EQ(get_today_break_time(&pool()), 0u);
  EXPECT_TRUE(
      console_.contains("📅 Date changed to 2026-03-11 — loaded 0s total, 0s breaks for user "));
  EXPECT_EQ(tracked_day(), kNextDay);
}

TEST_F(Totals, TheLiveTotalAddsStoredActivityAndTheRunningParts) {
  log_in();
  interval("yesterday", kDayStart - 1, 60);
  interval("first", kDayStart, 60);
  interval("last", kNextDayStart - 1, 45);
  interval("tomorrow", kNextDayStart, 60);
  a_break("closed", kDayStart + 100, 300);
  a_break("open", kDayStart + 900, std::nullopt);
  a_break("old", kDayStart - 400, 200);
  state::set_daily_total_seconds(9999);
  *state::TRACKED_DAY->lock() = kDay;

  EXPECT_EQ(live_today_total(7, 11, &pool()), (LiveTotal{60 + 45 + 7 + 300 + 11, 300 + 11}));
  // get_today_total_time has neither the partial interval nor the running break.
  EXPECT_EQ(get_today_total_time(&pool()), 9999u);

  clock_.advance(20s);
  EXPECT_EQ(live_today_total(0, 0, &pool()), (LiveTotal{60, 0}));

  // A failing interval sum falls back to the counters' work seconds, 0 when breaks exceed it.
  state::set_daily_total_seconds(100);
  state::set_daily_break_seconds(150);
  exec(conn(), "DROP TABLE activity_intervals");
  EXPECT_EQ(live_today_total(0, 0, &pool()), (LiveTotal{0, 0}));
  exec(conn(), "DROP TABLE breaks");
  EXPECT_EQ(live_today_total(5, 0, &pool()), (LiveTotal{155, 150}));
}

TEST_F(Totals, TheLiveTotalWithoutUserOrDatabaseIsTheCounters) {
  *state::TRACKED_DAY->lock() = kDay;
  state::set_daily_total_seconds(1000);
  state::set_daily_break_seconds(200);
  EXPECT_EQ(live_today_total(7, 11, &pool()), (LiveTotal{1018, 211}));
  log_in();
  EXPECT_EQ(live_today_total(7, 11, nullptr), (LiveTotal{1018, 211}));
}

TEST_F(Totals, TheExitSaveWritesOnlyOnARuntime) {
  log_in();
  *state::TRACKED_DAY->lock() = kDay;
  state::set_daily_total_seconds(500);
  state::set_daily_break_seconds(50);
  cleanup::ScopedExitStep none(cleanup::ExitStep::SaveTimeTracking, {});
  install_save_time_tracking_exit_step();
  // The installed step uses the process's database, which no test opens: on a plain thread
  // it skips before looking for one.
  cleanup::run_exit_step(cleanup::ExitStep::SaveTimeTracking);
  cleanup_save_time_tracking(&pool());
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(console_.contains("⚠️ No async runtime for cleanup save — skipping DB write"));

  rt::Runtime runtime("totals-exit", 1);
  auto on_runtime = [&]() -> rt::Task<void> {
    cleanup_save_time_tracking(&pool());
    co_return;
  };
  ASSERT_TRUE(rt::spawn(runtime, on_runtime()).wait().ok());
  EXPECT_EQ(stored(), (std::vector<std::string>{"2026-03-10|42|7|500|50"}));
  EXPECT_TRUE(console_.err_lines().empty());

  exec(conn(), "DROP TABLE daily_time_totals");
  ASSERT_TRUE(rt::spawn(runtime, on_runtime()).wait().ok());
  ASSERT_EQ(console_.err_lines().size(), 1u);
  EXPECT_TRUE(
      console_.err_lines()[0].starts_with("⚠️ Failed to save daily totals during cleanup: "));
}

}  // namespace
}  // namespace vl::time_tracking
