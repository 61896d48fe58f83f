#include "tracking/breaks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../db/db_test_util.h"
#include "activity/logger/mod.h"
#include "device/identity.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "testing/temp_dir.h"
#include "tracking/break_state.h"
#include "tracking/fake/services.h"

namespace vl::tracking {
namespace {

using namespace std::chrono_literals;
using db::test::exec;
using db::test::one;
using db::test::rows;
using Lines = std::vector<std::string>;

constexpr std::uint64_t kNow = 1'700'000'000;

void reset_state() {
  state::BREAK_ACTIVE = false;
  BREAK_STARTED_AT = 0;
  BREAK_INTENDED_SECONDS = 0;
  CURRENT_BREAK_TYPE->lock()->clear();
  CURRENT_BREAK_REASON->lock()->reset();
  BREAK_DB_ID->lock()->clear();
  state::TRACKING_ACTIVE = false;
  state::TRACKING_PAUSED = false;
  state::RECORDING_ACTIVE = false;
  state::RECORDING_PAUSED = false;
  activity::logger::LAST_LOG_TIMESTAMP = 0;
  *state::CURRENT_USER->lock() = std::nullopt;
}

class Breaks : public db::test::MigratedDb {
 protected:
  void SetUp() override {
    MigratedDb::SetUp();
    reset_state();
  }
  void TearDown() override {
    install_watchdog_tracking_stop({});
    reset_state();
  }

  static void log_in() {
    state::User user;
    user.user_id = 42;
    user.organisation_id = 7;
    *state::CURRENT_USER->lock() = user;
  }

  static BreakRequest lunch(std::uint64_t intended = 900) {
    BreakRequest r;
    r.break_type = "Lunch";
    r.reason = "hungry";
    r.intended_seconds = intended;
    r.project_id = 12;
    r.project_name = "Site";
    return r;
  }

  BreakStarted start(const BreakRequest& request = lunch()) {
    auto started = start_break_tracking(request, &pool());
    EXPECT_TRUE(started.ok()) << (started ? "" : started.error());
    return started ? *started : BreakStarted{};
  }

  std::string break_row(const std::string& id) {
    return one(conn(),
               "SELECT session_id, user_id, org_id, break_type, reason, project_id, "
               "project_name, task_id, task_name, start_time, intended_duration_seconds, "
               "end_time, duration_seconds, was_auto_ended, synced_to_server, created_at "
               "FROM breaks WHERE id = '" +
                   id + "'");
  }
  std::string summary(const std::string& session) {
    return one(conn(),
               "SELECT end_time, total_duration, total_break_time, break_sessions, "
               "updated_at FROM session_summaries WHERE session_id = '" +
                   session + "'");
  }
  // Waits until the console has the line (a watchdog prints its end after the row is closed).
  bool said(const std::string& line) {
    for (int i = 0; i < 1000 && !console_.contains(line); ++i) std::this_thread::sleep_for(10ms);
    return console_.contains(line);
  }
  // Waits until the break's row has an end, as a watchdog leaves it.
  std::string wait_for_end(const std::string& id) {
    for (int i = 0; i < 1000; ++i) {
      auto row = one(conn(),
                     "SELECT end_time, duration_seconds, was_auto_ended FROM breaks "
                     "WHERE id = '" +
                         id + "' AND end_time IS NOT NULL");
      if (row != "<no row>" && !state::BREAK_ACTIVE) return row;
      std::this_thread::sleep_for(10ms);
    }
    return "<no end>";
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "bin", dir_ / "share", dir_ / "tmp"};
  platform::FakeEnv env_{{{"COMPUTERNAME", "desk-7"}}};
  platform::FakeClock clock_{{static_cast<std::int64_t>(kNow), 0}};
  console::Capture console_;
  FakeTrackingServices neighbours_;
};

TEST_F(Breaks, AStartDuringTrackingStopsItAndOpensABreakOfItsOwnSession) {
  log_in();
  state::TRACKING_ACTIVE = true;
  BreakStarted started = start();

  EXPECT_EQ(neighbours_.call_texts(),
            (Lines{"force_flush", "end_session_safely", "get_current_session_id"}));
  EXPECT_FALSE(state::TRACKING_ACTIVE);
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_TRUE(state::BREAK_ACTIVE);
  EXPECT_EQ(BREAK_STARTED_AT, kNow);
  EXPECT_EQ(BREAK_INTENDED_SECONDS, 900u);
  EXPECT_EQ(*CURRENT_BREAK_REASON->lock(), "hungry");
  EXPECT_EQ(*BREAK_DB_ID->lock(), started.break_id);
  EXPECT_EQ(json::write_json(started),
            fmt::format(R"({{"status":"break_started","break_id":"{}","break_type":"Lunch",)"
                        R"("start_time":{},"intended_duration_seconds":900,"reason":"hungry"}})",
                        started.break_id, kNow));

  const std::string session = one(conn(), "SELECT session_id FROM breaks");
  EXPECT_EQ(break_row(started.break_id),
            fmt::format("{}|42|7|Lunch|hungry|12|Site|NULL|NULL|{}|900|NULL|NULL|0|0|{}", session,
                        kNow, kNow));
  EXPECT_EQ(
      one(conn(),
          "SELECT user_id, org_id, device_id, device_name, start_time, end_time, "
          "intervals_count, break_sessions FROM session_summaries"),
      fmt::format("42|7|{}|desk-7|{}|{}|0|[]", device::get_or_create_file_device_id(), kNow, kNow));
  EXPECT_TRUE(
      console_.contains("📝 DB: Break-only session created — id=" + session + " device=desk-7"));

  // Ended by hand long after its intended length: it counts as long as intended.
  clock_.advance(1800s);
  auto ended = end_break_tracking(&pool());
  ASSERT_TRUE(ended.ok()) << ended.error();
  EXPECT_EQ(json::write_json(*ended),
            fmt::format(R"({{"status":"break_ended","break_type":"Lunch","duration":900,)"
                        R"("start_time":{},"end_time":{},"was_auto_ended":false,)"
                        R"("reason":"hungry"}})",
                        kNow, kNow + 900));
  EXPECT_EQ(one(conn(), "SELECT end_time, duration_seconds, was_auto_ended FROM breaks"),
            fmt::format("{}|900|0", kNow + 900));
  EXPECT_EQ(summary(session),
            fmt::format(R"({}|900|900|["{}"]|{})", kNow + 900, started.break_id, kNow + 900));
  EXPECT_FALSE(state::BREAK_ACTIVE);
  EXPECT_FALSE(state::TRACKING_PAUSED);
  EXPECT_FALSE(state::TRACKING_ACTIVE);
  EXPECT_EQ(BREAK_STARTED_AT, 0u);
  EXPECT_EQ(*BREAK_DB_ID->lock(), "");
  EXPECT_EQ(activity::logger::LAST_LOG_TIMESTAMP, kNow + 900);
  EXPECT_TRUE(console_.contains("✅ NATIVE: Break ended manually — 900s"));
}

TEST_F(Breaks, ABreakInTheLoggerSessionLeavesItsSummaryAlone) {
  neighbours_.set_session_id("logger-1");
  BreakStarted started = start();
  EXPECT_EQ(neighbours_.count("force_flush"), 0u);                       // tracking was not on
  EXPECT_EQ(break_row(started.break_id).substr(0, 12), "logger-1|||L");  // nobody logged in
  clock_.advance(1s);
  auto ended = end_break_tracking(&pool());
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(ended->duration, 1u);
  EXPECT_EQ(ended->end_time, kNow + 1);
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM session_summaries"), "0");
}

TEST_F(Breaks, TheBreakListOfABreakOnlySessionGrows) {
  struct Case {
    const char* stored;
    const char* expected;  // {} is the break's id
  };
  const Case cases[] = {
      {"[]", R"(["{}"])"},
      {R"(["earlier"])", R"(["earlier","{}"])"},
      {R"({"not":"a list"})", R"(["{}"])"},
      {R"(["text",3])", R"(["{}"])"},
      {"[unreadable", R"(["{}"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    BreakStarted started = start();
    const std::string session =
        one(conn(), "SELECT session_id FROM breaks WHERE id = '" + started.break_id + "'");
    auto stmt =
        conn().prepare("UPDATE session_summaries SET break_sessions = ? WHERE session_id = ?");
    ASSERT_TRUE(stmt.ok());
    stmt->bind_all(std::string(c.stored), session);
    ASSERT_TRUE(stmt->run().ok());
    ASSERT_TRUE(end_break_tracking(&pool()).ok());
    EXPECT_EQ(one(conn(), "SELECT break_sessions FROM session_summaries WHERE session_id = '" +
                              session + "'"),
              fmt::format(fmt::runtime(c.expected), started.break_id));
  }
  // A session that holds activity keeps its summary.
  BreakStarted started = start();
  exec(conn(), "UPDATE session_summaries SET intervals_count = 3");
  clock_.advance(5s);
  ASSERT_TRUE(end_break_tracking(&pool()).ok());
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM session_summaries WHERE total_duration = 5"), "0");
}

TEST_F(Breaks, OnlyOneOfTwoStartsAtOnceWins) {
  log_in();
  std::promise<void> go;
  auto gate = go.get_future().share();
  auto attempt = [&] {
    gate.wait();
    return start_break_tracking(lunch(), &pool());
  };
  auto a = std::async(std::launch::async, attempt);
  auto b = std::async(std::launch::async, attempt);
  go.set_value();
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_NE(ra.ok(), rb.ok());
  EXPECT_EQ(ra.ok() ? rb.error() : ra.error(), "Break already active");
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM breaks"), "1");
  EXPECT_TRUE(state::BREAK_ACTIVE);
  EXPECT_EQ(*BREAK_DB_ID->lock(), (ra.ok() ? *ra : *rb).break_id);
}

TEST_F(Breaks, AnOpenRowLeftBehindIsClosedAndTheNewBreakGetsItsOwn) {
  log_in();
  auto open_row = [&](const char* id, std::int64_t start, std::int64_t intended) {
    exec(conn(), fmt::format("INSERT INTO breaks (id, session_id, user_id, org_id, start_time, "
                             "intended_duration_seconds, created_at) VALUES ('{}', 'old', '42', "
                             "'7', {}, {}, {})",
                             id, start, intended, start));
  };
  open_row("expired", kNow - 5000, 600);
  BreakStarted first = start();
  EXPECT_NE(first.break_id, "expired");
  EXPECT_EQ(first.start_time, kNow);
  EXPECT_EQ(one(conn(),
                "SELECT end_time, duration_seconds, was_auto_ended FROM breaks "
                "WHERE id = 'expired'"),
            fmt::format("{}|600|1", kNow - 5000 + 600));
  EXPECT_TRUE(console_.contains("⚠️ DB: Open break already exists for user 42 (id=expired)"));
  ASSERT_TRUE(end_break_tracking(&pool()).ok());

  open_row("half-way", kNow - 100, 600);
  BreakStarted second = start();
  EXPECT_NE(second.break_id, "half-way");
  EXPECT_EQ(one(conn(), "SELECT end_time, duration_seconds FROM breaks WHERE id = 'half-way'"),
            fmt::format("{}|100", kNow));
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM breaks WHERE end_time IS NULL"), "1");
}

TEST_F(Breaks, AFailedStartReleasesTheBreak) {
  log_in();
  state::TRACKING_ACTIVE = true;
  auto no_db = start_break_tracking(lunch(), nullptr);
  ASSERT_FALSE(no_db.ok());
  EXPECT_TRUE(no_db.error().starts_with("DB error: ")) << no_db.error();
  EXPECT_TRUE(state::TRACKING_ACTIVE);  // nothing was stopped for a break that cannot be stored
  EXPECT_FALSE(state::BREAK_ACTIVE);

  exec(conn(), "DROP TABLE breaks");
  auto failed = start_break_tracking(lunch(), &pool());
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("DB error: Driver error: ")) << failed.error();
  EXPECT_FALSE(state::BREAK_ACTIVE);
  EXPECT_FALSE(state::TRACKING_ACTIVE);  // what the start did before the failure stays done
  EXPECT_FALSE(state::TRACKING_PAUSED);
  EXPECT_TRUE(
      console_.contains("⚠️ NATIVE: Break start failed — releasing BREAK_ACTIVE lock"));
  EXPECT_EQ(end_break_tracking(&pool()).error(), "No break currently active");
}

TEST_F(Breaks, TheStatusCountsOnPastTheIntendedEnd) {
  auto none = get_break_status();
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(std::visit([](const auto& s) { return json::write_json(s); }, *none),
            R"({"on_break":false})");
  start(lunch(60));
  clock_.advance(20s);
  auto status = get_break_status();
  EXPECT_EQ(std::visit([](const auto& s) { return json::write_json(s); }, *status),
            fmt::format(R"({{"on_break":true,"break_type":"Lunch","start_time":{},)"
                        R"("intended_duration_seconds":60,"elapsed_seconds":20,)"
                        R"("remaining_seconds":40}})",
                        kNow));
  clock_.advance(100s);
  auto late = std::get<RunningBreak>(*get_break_status());
  EXPECT_EQ(late.elapsed_seconds, 120u);
  EXPECT_EQ(late.remaining_seconds, 0u);
  EXPECT_EQ(break_elapsed_seconds(), 60u);
}

TEST_F(Breaks, TheWatchdogEndsTheBreakAtItsIntendedEnd) {
  state::ScopedPeriods periods(state::fast_periods());
  log_in();
  for (std::uint64_t intended : {0u, 3u}) {
    SCOPED_TRACE(intended);
    BreakStarted started = start(lunch(intended));
    EXPECT_EQ(wait_for_end(started.break_id), fmt::format("{}|{}|1", kNow + intended, intended));
    EXPECT_FALSE(state::TRACKING_ACTIVE);
    EXPECT_TRUE(state::TRACKING_PAUSED);  // the watchdog does not resume tracking
    EXPECT_TRUE(said(
        fmt::format("⏰ NATIVE: Break auto-ended by watchdog — duration={}s (capped at intended "
                    "{}s)",
                    intended, intended)));
  }
}

// The machine slept through the break's end: the wall clock moved on, the monotonic clock did
// not. At its next turn the watchdog sees the end has passed and ends the break at its end.
TEST_F(Breaks, AfterASleepTheWatchdogEndsABreakWhoseEndHasPassed) {
  state::Periods p = state::fast_periods();
  p.break_second = 1s;
  p.break_watchdog_turn = 20ms;
  state::ScopedPeriods periods(p);
  log_in();
  BreakStarted started = start(lunch(600));
  clock_.advance_wall(2h);
  EXPECT_EQ(wait_for_end(started.break_id), fmt::format("{}|600|1", kNow + 600));
  EXPECT_TRUE(
      said("⏰ NATIVE: Break auto-ended by watchdog — duration=600s (capped at intended 600s)"));
}

TEST_F(Breaks, AWatchdogLeftFromAnotherBreakChangesNothing) {
  BreakStarted started = start(lunch(900));
  // Another start time: it ends without a word.
  rt::block_on(run_break_watchdog(started.break_id, kNow - 10, 5, &pool()));
  // The same start but another row: it says so.
  rt::block_on(run_break_watchdog("other-break-id", kNow, 0, &pool()));
  EXPECT_TRUE(state::BREAK_ACTIVE);
  EXPECT_EQ(one(conn(), "SELECT count(*) FROM breaks WHERE end_time IS NULL"), "1");
  EXPECT_TRUE(console_.contains(
      fmt::format("⏰ NATIVE: Break watchdog for other-br is stale (current break is {}) — skipping",
                  started.break_id.substr(0, 8))));
  ASSERT_TRUE(end_break_tracking(&pool()).ok());
}

TEST_F(Breaks, AWatchdogEndDuringRestartedTrackingStopsItTheNormalWay) {
  std::atomic<int> stops{0};
  install_watchdog_tracking_stop([&]() -> rt::Task<void> {
    state::TRACKING_ACTIVE = false;
    ++stops;
    co_return;
  });
  BreakStarted started = start(lunch(900));
  state::TRACKING_ACTIVE = true;  // the page started tracking again
  BREAK_INTENDED_SECONDS = 0;     // due now
  rt::block_on(run_break_watchdog(started.break_id, kNow, 0, &pool()));
  EXPECT_FALSE(state::BREAK_ACTIVE);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(one(conn(), "SELECT duration_seconds, was_auto_ended FROM breaks"), "0|1");

  // Without an installed stop only the flag is cleared.
  install_watchdog_tracking_stop({});
  started = start(lunch(900));
  state::TRACKING_ACTIVE = true;
  BREAK_INTENDED_SECONDS = 0;
  rt::block_on(run_break_watchdog(started.break_id, kNow, 0, &pool()));
  EXPECT_FALSE(state::TRACKING_ACTIVE);
  EXPECT_EQ(stops, 1);
}

TEST_F(Breaks, TheStartUpCheckClosesOrTakesUpTheOpenBreak) {
  auto answer = [&](db::Pool* pool) {
    auto r = check_break_on_startup(pool);
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error());
    return r ? std::visit([](const auto& s) { return json::write_json(s); }, *r) : "";
  };
  exec(conn(), fmt::format("INSERT INTO breaks (id, session_id, user_id, org_id, break_type, "
                           "start_time, intended_duration_seconds, created_at, task_id, task_name) "
                           "VALUES ('row-1', 's', '42', '7', 'Coffee', {0}, 600, {0}, 5, 'T')",
                           kNow - 600));
  // Nobody logged in, or no database: nothing to do.
  EXPECT_EQ(answer(&pool()), R"({"status":"none"})");
  log_in();
  EXPECT_EQ(answer(nullptr), R"({"status":"none"})");
  EXPECT_TRUE(console_.contains(
      "⚠️ NATIVE: check_break_on_startup called before DB ready — skipping"));

  // Exactly at its intended length: expired.
  EXPECT_EQ(answer(&pool()),
            R"({"status":"expired","break_type":"Coffee","duration_seconds":600})");
  EXPECT_EQ(one(conn(), "SELECT end_time, duration_seconds, was_auto_ended FROM breaks"),
            fmt::format("{}|600|1", kNow));
  EXPECT_FALSE(state::BREAK_ACTIVE);
  EXPECT_EQ(answer(&pool()), R"({"status":"none"})");

  // Half-way: taken up again, with a watchdog for the rest.
  exec(conn(), fmt::format("INSERT INTO breaks (id, session_id, user_id, org_id, break_type, "
                           "start_time, intended_duration_seconds, created_at) "
                           "VALUES ('row-2', 's', '42', '7', 'Walk', {0}, 600, {0})",
                           kNow - 300));
  *CURRENT_BREAK_REASON->lock() = std::nullopt;
  EXPECT_EQ(answer(&pool()),
            fmt::format(R"({{"status":"active","break_id":"row-2","break_type":"Walk",)"
                        R"("intended_duration_seconds":600,"elapsed_seconds":300,)"
                        R"("remaining_seconds":300,"start_time":{},"project_id":null,)"
                        R"("project_name":null,"task_id":null,"task_name":null}})",
                        kNow - 300));
  EXPECT_TRUE(state::BREAK_ACTIVE);
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_EQ(BREAK_STARTED_AT, kNow - 300);
  auto ended = end_break_tracking(&pool());
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(ended->reason, std::nullopt);
  EXPECT_EQ(ended->duration, 300u);

  // A clock behind the row's start: nothing has elapsed.
  exec(conn(), fmt::format("INSERT INTO breaks (id, session_id, user_id, org_id, start_time, "
                           "intended_duration_seconds, created_at) "
                           "VALUES ('row-3', 's', '42', '7', {0}, 60, {0})",
                           kNow + 50));
  auto ahead = check_break_on_startup(&pool());
  ASSERT_TRUE(ahead.ok());
  EXPECT_EQ(std::get<RestoredBreak>(*ahead).remaining_seconds, 60);
  EXPECT_EQ(std::get<RestoredBreak>(*ahead).elapsed_seconds, 0);
  ASSERT_TRUE(end_break_tracking(&pool()).ok());

  exec(conn(), "DROP TABLE breaks");
  auto failed = check_break_on_startup(&pool());
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("DB error: ")) << failed.error();
}

}  // namespace
}  // namespace vl::tracking
