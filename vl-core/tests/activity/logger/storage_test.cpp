#include <gtest/gtest.h>

#include "activity/logger/file_storage.h"
#include "db/failed_interval.h"
#include "json/row.h"
#include "logger_fixture.h"

namespace vl::activity::logger::test {
namespace {

// The interval insert fails `failures` times in a row; `park_fails` makes the parking fail too.
struct SaveCase {
  const char* name;
  int failures;
  bool park_fails;
  std::vector<std::string> err_lines;
  bool stored;
  bool parked;
  std::optional<std::string> error;
};

TEST_F(LoggerTest, SaveIntervalRetriesOnceThenParksForRecovery) {
  const std::string id = "0123456789-interval";
  const std::string attempt =
      "⚠️ save_interval: attempt {}/2 failed — Driver error: injected failure";
  const std::string queued =
      "⚠️ save_interval: queueing interval 01234567 for background recovery";
  const SaveCase cases[] = {
      {"first try", 0, false, {}, true, false, std::nullopt},
      {"second try", 1, false, {fmt::format(fmt::runtime(attempt), 1)}, true, false, std::nullopt},
      {"parked",
       2,
       false,
       {fmt::format(fmt::runtime(attempt), 1), fmt::format(fmt::runtime(attempt), 2), queued},
       false,
       true,
       std::nullopt},
      {"lost",
       2,
       true,
       {fmt::format(fmt::runtime(attempt), 1), fmt::format(fmt::runtime(attempt), 2), queued},
       false,
       false,
       "failed to enqueue interval: Driver error: injected failure"},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM activity_intervals");
    exec("DELETE FROM failed_intervals");
    fail_inserts("activity_intervals", c.failures);
    fail_inserts("failed_intervals", c.park_fails ? 1 : 0);
    console_.clear();

    auto i = interval(id, "s1", "productive", kT0, 45, 15);
    i.unusual_patterns = {"unusually_high_clicks"};
    auto saved = save_interval(db(), i);
    if (c.error) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), *c.error);
    } else {
      EXPECT_TRUE(saved) << saved.error();
    }
    EXPECT_EQ(console_.err_lines(), c.err_lines);
    EXPECT_TRUE(console_.out_lines().empty());
    EXPECT_EQ(one("SELECT COUNT(*) FROM activity_intervals"), c.stored ? "1" : "0");
    auto parked = rows("SELECT id, first_failed_at, attempt_count FROM failed_intervals");
    if (!c.parked) {
      EXPECT_TRUE(parked.empty());
      continue;
    }
    EXPECT_EQ(parked, std::vector<std::string>{fmt::format("{}|{}|1", id, kT0)});
    auto text = one("SELECT interval_json FROM failed_intervals");
    auto back = db::parse_activity_interval(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, i);
  }
}

TEST_F(LoggerTest, SaveIntervalWithoutDatabaseFailsAfterBothTries) {
  auto saved = save_interval(nullptr, interval("abc", "s1", "neutral", kT0, 60));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "failed to enqueue interval: DB pool not initialised \u2014 call db::init_db() at "
            "startup");
  EXPECT_EQ(console_.err_lines().size(), 3u);
  EXPECT_EQ(console_.err_lines().back(),
            "⚠️ save_interval: queueing interval abc for background recovery")
      << "a short id is shown whole";
}

TEST_F(LoggerTest, AnIntervalAlreadyStoredCountsAsSaved) {
  auto i = interval("same", "s1", "neutral", kT0, 60);
  ASSERT_TRUE(save_interval(db(), i));
  i.application_name = "Other";
  ASSERT_TRUE(save_interval(db(), i));
  EXPECT_EQ(one("SELECT application_name FROM activity_intervals"), "Code");
  EXPECT_TRUE(console_.err_lines().empty());
}

}  // namespace
}  // namespace vl::activity::logger::test
