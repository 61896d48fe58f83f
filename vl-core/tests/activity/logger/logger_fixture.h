#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "../../db/db_test_util.h"
#include "../../records/fixtures.h"
#include "activity/logger/mod.h"
#include "db/activity_interval.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "state/cells.h"
#include "testing/temp_dir.h"

namespace vl::activity::logger::test {

inline constexpr std::uint64_t kT0 = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

// Puts every logger cell and tracking flag back to its start-of-process value.
inline void reset_logger_cells() {
  CURRENT_SESSION_ID->lock()->clear();
  SESSION_START_TIME.store(0);
  LAST_LOG_TIMESTAMP.store(0);
  LAST_FLUSH_TIMESTAMP.store(0);
  TICK_IN_PROGRESS.store(false);
  SESSION_TAIL_FLUSHED.store(false);
  RECENT_INTERVALS->lock()->clear();
  CURRENT_FLUSH_CTX->lock()->reset();
  state::TRACKING_ACTIVE.store(false);
  state::TRACKING_PAUSED.store(false);
}

// A migrated database file, a fake clock at kT0 (UTC+2), folders in a temporary directory, a
// fixed host name and every console line captured.
class LoggerTest : public db::test::MigratedDb {
 protected:
  void SetUp() override {
    MigratedDb::SetUp();
    reset_logger_cells();
  }
  void TearDown() override { reset_logger_cells(); }

  db::Pool* db() { return &pool(); }
  std::string one(std::string_view sql) { return db::test::one(conn(), sql); }
  std::vector<std::string> rows(std::string_view sql) { return db::test::rows(conn(), sql); }
  void exec(std::string_view sql) { db::test::exec(conn(), sql); }

  // Makes the next `failures` inserts into `table` fail (a trigger that counts down).
  void fail_inserts(std::string_view table, int failures) {
    exec(fmt::format("CREATE TABLE IF NOT EXISTS fail_budget_{} (n INTEGER)", table));
    exec(fmt::format("DELETE FROM fail_budget_{}", table));
    exec(fmt::format("INSERT INTO fail_budget_{} VALUES ({})", table, failures));
    exec(fmt::format(
        "CREATE TRIGGER IF NOT EXISTS fail_{0} BEFORE INSERT ON {0}"
        " WHEN (SELECT n FROM fail_budget_{0}) > 0 BEGIN"
        " UPDATE fail_budget_{0} SET n = n - 1; SELECT RAISE(FAIL, 'injected failure'); END",
        table));
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "bin", dir_ / "share", dir_ / "tmp"};
  platform::FakeEnv env_{{{"HOSTNAME", "desk-7"}}};
  platform::FakeClock clock_{{static_cast<std::int64_t>(kT0), 0}, 2 * 3600};
  console::Capture console_;
};

// An interval of `active` and `idle` seconds with no input and zero scores.
inline db::ActivityInterval interval(std::string id, std::string session_id,
                                     std::string activity_type, std::uint64_t timestamp,
                                     std::uint64_t active, std::uint64_t idle = 0) {
  db::ActivityInterval i = records_test::plain_interval();
  i.id = std::move(id);
  i.session_id = std::move(session_id);
  i.activity_type = std::move(activity_type);
  i.timestamp = i.created_at = i.updated_at = timestamp;
  i.interval_duration = active + idle;
  i.active_duration = active;
  i.idle_duration = idle;
  i.keystrokes = i.mouse_clicks = i.mouse_moves = i.window_switches = 0;
  i.focus_score = i.productivity_score = 0;
  return i;
}

}  // namespace vl::activity::logger::test
