#include "interval_recovery/recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../db/db_test_util.h"
#include "../records/fixtures.h"
#include "db/activity_interval.h"
#include "db/activity_queries.h"
#include "json/record.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "state/current_user.h"
#include "state/periods.h"

namespace vl::interval_recovery {
namespace {

using namespace std::chrono_literals;
using db::test::exec;
using db::test::one;
using db::test::rows;

constexpr std::int64_t kNow = 1'700'000'000;

class Recovery : public db::test::MigratedDb {
 protected:
  void SetUp() override {
    MigratedDb::SetUp();
    *state::CURRENT_USER->lock() = std::nullopt;
  }
  void TearDown() override { *state::CURRENT_USER->lock() = std::nullopt; }

  static db::ActivityInterval interval(std::string id) {
    auto i = records_test::plain_interval();
    i.id = std::move(id);
    return i;
  }

  void park(const std::string& id, const std::string& json, std::int64_t first_failed_at,
            std::int64_t attempt_count = 1, std::int64_t next_retry_at = kNow) {
    auto stmt = conn().prepare(
        "INSERT INTO failed_intervals (id, interval_json, first_failed_at, attempt_count, "
        "next_retry_at, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    ASSERT_TRUE(stmt.ok());
    stmt->bind_all(id, json, first_failed_at, attempt_count, next_retry_at, first_failed_at);
    ASSERT_TRUE(stmt->run().ok());
  }
  void park(const db::ActivityInterval& i, std::int64_t first_failed_at = kNow - 60,
            std::int64_t attempt_count = 1, std::int64_t next_retry_at = kNow) {
    park(i.id, json::write_json(i), first_failed_at, attempt_count, next_retry_at);
  }

  std::string parked() { return one(conn(), "SELECT count(*) FROM failed_intervals"); }

  // Every insert into activity_intervals fails from now on.
  void refuse_inserts() {
    exec(conn(),
         "CREATE TRIGGER refuse BEFORE INSERT ON activity_intervals "
         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  }
};

TEST(RetryDelay, GrowsWithTheAttemptsUpToAnHour) {
  struct Case {
    std::int64_t attempts;
    std::chrono::milliseconds delay;
  };
  const Case cases[] = {{-3, 5s},  {0, 5s},   {1, 10s},  {2, 30s},   {3, 60s},
                        {4, 120s}, {5, 300s}, {6, 600s}, {7, 3600s}, {1000, 3600s}};
  for (const auto& c : cases) EXPECT_EQ(retry_delay(c.attempts), c.delay) << c.attempts;
}

TEST_F(Recovery, NothingDuePrintsNothing) {
  park(interval("later"), kNow - 1, 1, kNow + 5);  // parked just now
  console::Capture console;
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 0u);
  EXPECT_TRUE(console.out_lines().empty());
  EXPECT_TRUE(console.err_lines().empty());
  EXPECT_EQ(parked(), "1");
  EXPECT_EQ(recover_due_intervals(pool(), kNow + 5), 1u);
  EXPECT_EQ(parked(), "0");
}

TEST_F(Recovery, DrainsALargeBacklogOldestFirstInBatches) {
  // Parked in reverse order so that the table's own order is not the answer.
  for (int n = 119; n >= 0; --n) park(interval(fmt::format("iv-{:03}", n)), kNow - 1000 + n);
  console::Capture console;
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 50u);
  EXPECT_EQ(one(conn(), "SELECT min(id) FROM failed_intervals"), "iv-050");
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM activity_intervals WHERE id < 'iv-050'"), "50");
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 50u);
  EXPECT_EQ(one(conn(), "SELECT min(id) FROM failed_intervals"), "iv-100");
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 20u);
  EXPECT_EQ(parked(), "0");
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM activity_intervals"), "120");
  EXPECT_TRUE(console.contains("🔄 interval_recovery: 50 interval(s) due for retry"));
  EXPECT_TRUE(console.contains("🔄 interval_recovery: 20 interval(s) due for retry"));
}

TEST_F(Recovery, StoresReadableRowsAndDropsUnreadableOnes) {
  state::User user;
  user.user_id = 42;
  user.organisation_id = 7;
  *state::CURRENT_USER->lock() = user;

  auto stored = interval("already-there");
  stored.window_title = "the stored one";
  ASSERT_TRUE(db::insert_interval(pool(), stored).ok());
  auto again = stored;
  again.window_title = "the parked copy";
  park(again, kNow - 30, 3);

  auto own_user = interval("own-user");
  own_user.user_id = "9";
  park(own_user, kNow - 20);
  park(interval("no-user"), kNow - 10);
  park("corrupt-row-id", "{\"id\": 12", kNow - 5);

  console::Capture console;
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 4u);
  EXPECT_EQ(parked(), "0");
  EXPECT_EQ(one(conn(), "SELECT window_title FROM activity_intervals WHERE id = 'already-there'"),
            "the stored one");
  EXPECT_EQ(one(conn(), "SELECT user_id, org_id FROM activity_intervals WHERE id = 'own-user'"),
            "9|7");
  EXPECT_EQ(one(conn(), "SELECT user_id, org_id FROM activity_intervals WHERE id = 'no-user'"),
            "42|7");
  EXPECT_TRUE(console.contains("✅ interval_recovery: recovered interval already- (attempt 3)"));
  auto errors = console.err_lines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("⚠️ interval_recovery: corrupt JSON for id corrupt- — "))
      << errors[0];
  EXPECT_TRUE(errors[0].ends_with(" — discarding")) << errors[0];
}

TEST_F(Recovery, NobodyLoggedInStoresEmptyOwners) {
  park(interval("anon"));
  console::Capture console;
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 1u);
  EXPECT_EQ(one(conn(), "SELECT user_id, org_id FROM activity_intervals WHERE id = 'anon'"), "|");
}

TEST_F(Recovery, AFailedInsertIsRescheduledByItsAttempts) {
  park(interval("first-retry"), kNow - 30, 1);
  park(interval("old-timer-1"), kNow - 20, 7);
  park(interval("never-tried"), kNow - 10, 0);
  refuse_inserts();
  console::Capture console;
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 3u);
  EXPECT_EQ(rows(conn(),
                 "SELECT id, attempt_count, next_retry_at FROM failed_intervals "
                 "ORDER BY first_failed_at"),
            (std::vector<std::string>{fmt::format("first-retry|2|{}", kNow + 10),
                                      fmt::format("old-timer-1|8|{}", kNow + 3600),
                                      fmt::format("never-tried|1|{}", kNow + 5)}));
  EXPECT_TRUE(console.contains(
      "⚠️ interval_recovery: attempt 7 failed for old-time — Driver error: disk says no; "
      "next retry in 3600s"))
      << ::testing::PrintToString(console.err_lines());
  // Not due again before its delay has passed.
  EXPECT_EQ(recover_due_intervals(pool(), kNow + 4), 0u);
  EXPECT_EQ(recover_due_intervals(pool(), kNow + 5), 1u);
}

TEST_F(Recovery, AQueueThatCannotBeReadIsReported) {
  exec(conn(), "DROP TABLE failed_intervals");
  console::Capture console;
  EXPECT_EQ(recover_due_intervals(pool(), kNow), 0u);
  auto errors = console.err_lines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("⚠️ interval_recovery: failed to fetch queue — "))
      << errors[0];
}

TEST_F(Recovery, TheTaskRetriesEveryTurn) {
  state::ScopedPeriods periods(state::fast_periods());
  platform::FakeClock clock({kNow, 0});
  park(interval("due"));
  console::Capture console;
  rt::Runtime runtime("recovery-test", 1);
  rt::spawn(runtime, run_interval_recovery(&pool()));
  for (int i = 0; i < 1000 && parked() != "0"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(parked(), "0");
  // A row parked later is picked up by a later turn.
  park(interval("later"));
  for (int i = 0; i < 1000 && parked() != "0"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(parked(), "0");
  // No turn may hold one of the pool's connections when the pool goes: the turns are made
  // rare, and the one in flight, if any, is waited for.
  auto rare = state::fast_periods();
  rare.recovery_turn = std::chrono::hours(1);
  state::ScopedPeriods quiet(rare);
  auto all_idle = [&] { return pool().idle_count() == pool().size(); };
  for (int settled = 0, i = 0; settled < 50 && i < 1000; ++i) {
    settled = all_idle() ? settled + 1 : 0;
    std::this_thread::sleep_for(10ms);
  }
  runtime.shutdown();
  EXPECT_TRUE(all_idle());
  EXPECT_TRUE(console.contains("🔄 interval_recovery: background task started"));
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM activity_intervals"), "2");
}

}  // namespace
}  // namespace vl::interval_recovery
