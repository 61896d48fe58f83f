#include "sync/pass.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../db/db_test_util.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/task.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace vl::sync {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

constexpr std::string_view kEndpoint = "/api/v1/logs/bulk-upload/desktop-activity";
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 24 * 3600;
constexpr std::string_view kSessionA = "a1b2c3d4-0000-4000-8000-00000000000a";
constexpr std::string_view kSessionB = "b1b2c3d4-0000-4000-8000-00000000000b";
constexpr std::string_view kSessionC = "c1b2c3d4-0000-4000-8000-00000000000c";

// What one request carried, read back from its body.
struct Sent {
  std::string session_id;
  std::vector<std::string> intervals, visits, breaks;
  std::int64_t summary_start = 0;
  std::optional<std::int64_t> summary_end;
  std::int64_t intervals_count = 0;
};

Sent read_sent(const std::string& body) {
  auto v = json::parse(body);
  EXPECT_TRUE(v.ok()) << body;
  Sent s;
  if (!v) return s;
  auto ids = [&](std::string_view key) {
    std::vector<std::string> out;
    for (const json::Value& row : v->find(key)->as_array())
      out.push_back(row.find("id")->as_string());
    return out;
  };
  s.intervals = ids("intervals");
  s.visits = ids("browser_events");
  s.breaks = ids("breaks");
  const json::Value& summary = *v->find("session_summary");
  s.session_id = summary.find("session_id")->as_string();
  auto number = [](const json::Value& n) {
    return n.type() == json::Value::Type::Unsigned ? static_cast<std::int64_t>(n.as_unsigned())
                                                   : n.as_signed();
  };
  s.summary_start = number(*summary.find("start_time"));
  if (!summary.find("end_time")->is_null()) s.summary_end = number(*summary.find("end_time"));
  s.intervals_count = number(*summary.find("intervals_count"));
  return s;
}

class SyncPass : public db::test::MigratedDb {
 protected:
  void SetUp() override {
    MigratedDb::SetUp();
    state::User u;
    u.user_id = 42;
    u.organisation_id = 7;
    u.email = "ada@example.test";
    *state::CURRENT_USER->lock() = u;
    config_.api_base_url = service_.url();
    config_.api_endpoint = std::string(kEndpoint);
    accept_all();
  }
  void TearDown() override { *state::CURRENT_USER->lock() = std::nullopt; }

  // The server answers each session's upload with the status scripted for it (200 unless
  // told otherwise) and keeps the bodies it accepted.
  void accept_all() { refuse_.clear(); }
  void refuse(std::string_view session, int status = 500, std::string body = "down") {
    std::lock_guard lock(mu_);
    refuse_[std::string(session)] = {status, std::move(body)};
  }
  void script_server() {
    service_.on("POST", kEndpoint, [this](const testing::RecordedRequest& r) {
      Sent sent = read_sent(r.body);
      std::lock_guard lock(mu_);
      auto it = refuse_.find(sent.session_id);
      if (it != refuse_.end()) return Reply{.status = it->second.first, .body = it->second.second};
      accepted_.push_back(sent);
      return Reply{.status = 200, .body = "{\"success\":true}"};
    });
  }
  std::vector<Sent> accepted() {
    std::lock_guard lock(mu_);
    return accepted_;
  }

  Status<> pass(std::string_view token = "tok-123") {
    auto client = net::Client::create();
    EXPECT_TRUE(client.ok());
    return run_sync_pass(pool(), config_, *client, token);
  }

  void exec(std::string_view sql) { db::test::exec(conn(), sql); }
  std::string one(std::string_view sql) { return db::test::one(conn(), sql); }
  std::vector<std::string> rows(std::string_view sql) { return db::test::rows(conn(), sql); }

  void add_interval(std::string_view id, std::string_view session, std::int64_t ts,
                    std::string_view user = "42", int synced = 0, std::int64_t updated_at = kNow) {
    exec(fmt::format(
        "INSERT INTO activity_intervals (id, session_id, user_id, org_id, device_id, timestamp, "
        "local_timestamp, utc_timestamp, timezone, application_name, window_title, "
        "activity_type, category, interval_duration, active_duration, idle_duration, "
        "synced_to_server, created_at, updated_at) VALUES ('{}', '{}', '{}', '7', 'dev-1', {}, "
        "'l', 'u', '+00:00', 'Code', 'w', 'productive', 'Development', 60, 50, 10, {}, {}, {})",
        id, session, user, ts, synced, ts, updated_at));
  }
  void add_visit(std::string_view id, std::string_view session, std::int64_t ts,
                 std::string_view user = "42", int synced = 0, std::int64_t created_at = kNow) {
    exec(fmt::format(
        "INSERT INTO browser_events (id, session_id, user_id, org_id, timestamp, event_type, "
        "url, domain, page_title, synced_to_server, created_at) VALUES ('{}', '{}', '{}', '7', "
        "{}, 'visit', 'https://docs.test/', 'docs.test', 'Docs', {}, {})",
        id, session, user, ts, synced, created_at));
  }
  void add_break(std::string_view id, std::string_view session, std::int64_t start,
                 std::optional<std::int64_t> end, std::string_view user = "42") {
    exec(fmt::format(
        "INSERT INTO breaks (id, session_id, user_id, org_id, break_type, start_time, "
        "intended_duration_seconds, end_time, duration_seconds, created_at) VALUES ('{}', '{}', "
        "'{}', '7', 'Break', {}, 600, {}, {}, {})",
        id, session, user, start, end ? std::to_string(*end) : "NULL",
        end ? std::to_string(*end - start) : "NULL", start));
  }
  void add_summary(std::string_view session, std::string_view user = "42", int synced = 0,
                   std::int64_t updated_at = kNow) {
    exec(fmt::format(
        "INSERT INTO session_summaries (session_id, user_id, org_id, device_id, device_name, "
        "start_time, synced_to_server, created_at, updated_at) VALUES ('{}', '{}', '7', 'd', "
        "'n', 1, {}, 1, {})",
        session, user, synced, updated_at));
  }
  void set_bound(std::string_view value) {
    exec(
        fmt::format("INSERT INTO sync_metadata (key, user_id, org_id, value) VALUES "
                    "('last_sync_timestamp', '42', '7', '{}')",
                    value));
  }
  std::string bound() {
    return one(
        "SELECT value FROM sync_metadata WHERE key = 'last_sync_timestamp' AND "
        "user_id = '42'");
  }
  std::string unsynced(std::string_view table) {
    return one(fmt::format("SELECT COUNT(*) FROM {} WHERE synced_to_server = 0", table));
  }

  state::ScopedPeriods periods_{state::fast_periods()};
  platform::FakeClock clock_{{kNow, 0}};
  platform::FakeEnv env_{{{"COMPUTERNAME", "desk-01"}}};
  console::Capture console_;
  testing::FakeService service_;
  SyncConfig config_;
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> refuse_;
  std::vector<Sent> accepted_;
};

TEST_F(SyncPass, SendsTheExactBodyWithItsHeadersAndMarksEverything) {
  exec(
      "INSERT INTO activity_intervals (id, session_id, user_id, org_id, device_id, timestamp, "
      "local_timestamp, utc_timestamp, timezone, application_name, window_title, page_title, "
      "url, domain, url_path, activity_type, category, interval_duration, active_duration, "
      "idle_duration, keystrokes, mouse_clicks, mouse_moves, window_switches, focus_score, "
      "productivity_score, distraction_level, project_id, project_name, task_id, task_name, "
      "screenshot_path, unusual_patterns, tags, notes, sync_attempts, created_at, updated_at, "
      "recovered) VALUES ('i1', 'a1b2c3d4-0000-4000-8000-00000000000a', '42', '7', 'dev-1', "
      "1799990000, '2027-01-15T08:33:20+02:00', '2027-01-15T06:33:20+00:00', '+02:00', 'Code', "
      "'main.cpp', NULL, NULL, NULL, NULL, 'productive', 'Development', 60, 55, 5, 120, 14, 300, "
      "2, 0.85, 0.75, 0.0, 12, 'Apollo', 3, 'Sync', NULL, '[\"rapid_clicks\"]', '[]', NULL, 2, "
      "1799990001, 1799990002, 1)");
  exec(
      "INSERT INTO activity_intervals (id, session_id, user_id, org_id, device_id, timestamp, "
      "local_timestamp, utc_timestamp, timezone, application_name, window_title, page_title, "
      "url, domain, url_path, activity_type, category, interval_duration, active_duration, "
      "idle_duration, keystrokes, focus_score, productivity_score, distraction_level, tags, "
      "notes, created_at, updated_at) VALUES ('i2', 'a1b2c3d4-0000-4000-8000-00000000000a', "
      "'42', '7', 'dev-1', 1799990060, '2027-01-15T08:34:20+02:00', "
      "'2027-01-15T06:34:20+00:00', '+02:00', 'Browser', 'Docs', 'Docs', "
      "'https://docs.test/a?b=1', 'docs.test', '/a', 'neutral', 'Reference', 60, 30, 30, 7, "
      "0.5, 0.25, 0.5, '[\"x\"]', 'partial', 1799990061, 1799990062)");
  exec(
      "INSERT INTO browser_events VALUES ('v1', 'a1b2c3d4-0000-4000-8000-00000000000a', '42', "
      "'7', 1799990010, 'visit', 'https://docs.test/a?b=1', 'docs.test', 'Docs \"A\"', 45, "
      "'UA/1.0', NULL, 1920, 1080, 0.5, 3, NULL, 0, 1799990011, 0)");
  exec(
      "INSERT INTO breaks (id, session_id, user_id, org_id, break_type, reason, project_id, "
      "project_name, start_time, intended_duration_seconds, end_time, duration_seconds, "
      "was_auto_ended, created_at) VALUES ('b1', 'a1b2c3d4-0000-4000-8000-00000000000a', '42', "
      "'7', 'Lunch', 'food', 12, 'Apollo', 1799990100, 900, 1799991000, 900, 1, 1)");
  add_break("b-open", kSessionA, 1799992000, std::nullopt);
  add_summary(kSessionA, "42", 0, 5);
  clock_.set_utc_offset(2 * 3600);
  script_server();

  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();

  auto seen = service_.requests_to(kEndpoint);
  ASSERT_EQ(seen.size(), 1u);
  const auto& req = seen.front();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("User-Agent"), "Vantrell-Desktop/1.0");
  const char* data = std::getenv("VL_TEST_DATA");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(req.body,
            vl::testing::TempDir::read(std::filesystem::path(data) / "session_body.json"));

  EXPECT_EQ(rows("SELECT id, synced_to_server, updated_at FROM activity_intervals ORDER BY id"),
            (std::vector<std::string>{"i1|1|1800000000", "i2|1|1800000000"}));
  EXPECT_EQ(unsynced("browser_events"), "0");
  EXPECT_EQ(rows("SELECT id, synced_to_server FROM breaks ORDER BY id"),
            (std::vector<std::string>{"b-open|0", "b1|1"}));
  EXPECT_EQ(one("SELECT synced_to_server, updated_at FROM session_summaries"), "1|1800000000");
  EXPECT_EQ(bound(), "1799990060");
  EXPECT_EQ(console_.out_lines().front(), "🔤 [PRODUCTION] Starting sync with DB source...");
  for (const char* line :
       {"🔤 Last sync timestamp for user 42: 0",
        "🔤 Found 2 unsynced intervals, 1 unsynced browser events, 1 unsynced breaks",
        "🔤 Found 1 unique sessions to sync",
        "🔤 Syncing session a1b2c3d4...: 2 intervals, 1 browser events, 1 breaks",
        "✅ Session a1b2c3d4... synced successfully", "✅ Updated last sync timestamp to: 1799990060",
        "🔤 Sync completed: 1 successful, 0 failed sessions"})
    EXPECT_TRUE(console_.contains(line)) << line;
  EXPECT_TRUE(console_.contains(
      fmt::format("🔤 Session a1b2c3d4 payload size: {:.2f}KB", req.body.size() / 1024.0)));
}

TEST_F(SyncPass, OnlyTwoHundredsAreAccepted) {
  const struct {
    int status;
    std::string body;
    std::string failure;  // "" when accepted
    std::string content_type = "text/plain";
  } cases[] = {
      {200, "", ""},
      {201, "{}", ""},
      {204, "", ""},
      {299, "", ""},
      {300, "", "HTTP 300 Multiple Choices - No error details"},
      {404, "no such route", "HTTP 404 Not Found - no such route"},
      {404, "", "HTTP 404 Not Found - No error details"},
      {500, "boom", "HTTP 500 Internal Server Error - boom"},
      // A proxy's error page is text in its own charset, or bytes that are no text at all.
      {502,
       "Passerelle d\xe9"
       "faillante",
       "HTTP 502 Bad Gateway - Passerelle défaillante", "text/html; charset=ISO-8859-1"},
      {502, "bad \xff\xfe gateway", "HTTP 502 Bad Gateway - bad \uFFFD\uFFFD gateway"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    std::string id = fmt::format("i{}", n);
    add_interval(id, kSessionA, 1'700'000'000 + ++n);
    service_.on("POST", kEndpoint,
                Reply{.status = c.status, .body = c.body, .content_type = c.content_type});
    console_.clear();
    auto r = pass();
    const std::string flag =
        one(fmt::format("SELECT synced_to_server FROM activity_intervals WHERE id = '{}'", id));
    if (c.failure.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(flag, "1");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "All 1 sessions failed to sync");
      EXPECT_EQ(flag, "0");
      EXPECT_EQ(console_.err_lines(),
                std::vector<std::string>{fmt::format(
                    "❌ Session a1b2c3d4... sync failed: Upload failed for session a1b2c3d4...: {}",
                    c.failure)});
      exec(fmt::format("UPDATE activity_intervals SET synced_to_server = 1 WHERE id = '{}'", id));
    }
  }
}

TEST_F(SyncPass, RequestsThatCannotBeMadeFailTheSession) {
  add_interval("i1", kSessionA, 1'700'000'000);
  script_server();

  auto bad_token = pass("tok\r\nX-Injected: 1");
  ASSERT_FALSE(bad_token.ok());
  EXPECT_EQ(bad_token.error(), "All 1 sessions failed to sync");
  EXPECT_TRUE(
      console_.contains("❌ Session a1b2c3d4... sync failed: Invalid authorization "
                        "header: failed to parse header value"));
  EXPECT_TRUE(service_.requests().empty());

  config_.api_base_url = testing::closed_url();
  auto refused = pass();
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(console_.contains("❌ Session a1b2c3d4... sync failed: HTTP request failed: "));
  EXPECT_EQ(unsynced("activity_intervals"), "1");
  EXPECT_EQ(bound(), "<no row>");
}

TEST_F(SyncPass, NothingToDoLeavesEverythingAlone) {
  // Nobody logged in.
  add_interval("i1", kSessionA, 1'700'000'000);
  *state::CURRENT_USER->lock() = std::nullopt;
  ASSERT_TRUE(pass().ok());
  EXPECT_TRUE(console_.contains("⚠️ No user logged in — skipping sync"));
  EXPECT_TRUE(service_.requests().empty());

  // Only another user's rows, an open break and an interval without a session.
  *state::CURRENT_USER->lock() = [] {
    state::User u;
    u.user_id = 43;
    return u;
  }();
  add_interval("i2", "", 1'700'000'001, "43");
  add_break("open", kSessionA, 1'700'000'000, std::nullopt, "43");
  console_.clear();
  ASSERT_TRUE(pass().ok());
  EXPECT_TRUE(console_.contains("🔤 No new data to sync"));
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_EQ(bound(), "<no row>");
}

TEST_F(SyncPass, RowsWithoutASessionAreSkippedAndNeverCounted) {
  add_visit("v1", "", 1'700'000'000);
  add_break("b1", "", 1'700'000'000, 1'700'000'300);
  script_server();
  ASSERT_TRUE(pass().ok());
  EXPECT_TRUE(console_.contains("⚠️ Skipping data with empty session_id"));
  EXPECT_TRUE(console_.contains("🔤 Sync completed: 0 successful, 0 failed sessions"));
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_EQ(unsynced("browser_events"), "1");
  EXPECT_EQ(bound(), "<no row>");
}

TEST_F(SyncPass, ABreaksOnlySessionDoesNotMoveTheBoundToNow) {
  set_bound("1700000000");
  add_break("b1", kSessionB, 1'700'000'100, 1'700'000'400);
  script_server();

  ASSERT_TRUE(pass().ok());
  auto sent = accepted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].breaks, std::vector<std::string>{"b1"});
  EXPECT_EQ(sent[0].summary_start, kNow);  // a minimal summary without visits spans "now"
  EXPECT_EQ(sent[0].summary_end, kNow);
  EXPECT_EQ(bound(), "1700000000");
  EXPECT_EQ(unsynced("breaks"), "0");
}

TEST_F(SyncPass, AFailedSessionIsSentAgainByTheNextPassAndEveryRowArrivesOnce) {
  add_interval("a1", kSessionA, 1'700'000'000);
  add_interval("a2", kSessionA, 1'700'000'060);
  add_visit("av", kSessionA, 1'700'000'030);
  add_interval("b1", kSessionB, 1'700'000'120);
  add_interval("b2", kSessionB, 1'700'000'180);
  add_visit("bv", kSessionB, 1'700'000'200);
  add_break("bb", kSessionB, 1'700'000'300, 1'700'000'400);
  refuse(kSessionB);
  script_server();

  auto first = pass();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(console_.contains("🔤 Sync completed: 1 successful, 1 failed sessions"));
  EXPECT_EQ(bound(), "1700000060");

  accept_all();
  auto second = pass();
  ASSERT_TRUE(second.ok()) << second.error();

  std::multiset<std::string> arrived;
  for (const Sent& s : accepted())
    for (const auto* list : {&s.intervals, &s.visits, &s.breaks})
      arrived.insert(list->begin(), list->end());
  EXPECT_EQ(arrived, (std::multiset<std::string>{"a1", "a2", "av", "b1", "b2", "bb", "bv"}));
  EXPECT_EQ(unsynced("activity_intervals"), "0");
  EXPECT_EQ(unsynced("browser_events"), "0");
  EXPECT_EQ(unsynced("breaks"), "0");
  EXPECT_EQ(bound(), "1700000200");
}

TEST_F(SyncPass, FailedSessionOlderThanTheAcceptedOneHoldsTheBound) {
  add_interval("a1", kSessionA, 1'700'000'500);
  add_interval("b1", kSessionB, 1'700'000'100);
  add_interval("c1", kSessionC, 1'700'000'900);
  refuse(kSessionB, 503);
  script_server();
  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(bound(), "1700000099");

  // All refused: an error, the bound stays, and nothing is purged.
  add_interval("old", kSessionA, 1'600'000'000, "42", 1, kNow - 31 * kDay);
  refuse(kSessionB, 500);
  add_interval("a2", kSessionA, 1'700'001'000);
  refuse(kSessionA, 500);
  add_interval("c2", kSessionC, 1'700'001'000);
  refuse(kSessionC, 500);
  console_.clear();
  auto r = pass();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "All 3 sessions failed to sync");
  EXPECT_EQ(bound(), "1700000099");
  EXPECT_EQ(one("SELECT COUNT(*) FROM activity_intervals WHERE id = 'old'"), "1");
}

TEST_F(SyncPass, SixThousandRowsArriveOnceOverTwoPasses) {
  // Two rows share each timestamp, so the 5,000-row cap cuts between two rows of one second.
  exec("BEGIN");
  for (int n = 0; n < 6000; ++n) {
    add_interval(fmt::format("i{:04}", n), kSessionA, 1'700'000'000 + (n + 1) / 2);
    add_visit(fmt::format("v{:04}", n), kSessionA, 1'700'000'000 + (n + 1) / 2);
  }
  exec("COMMIT");
  script_server();

  ASSERT_TRUE(pass().ok());
  ASSERT_EQ(accepted().size(), 1u);
  EXPECT_EQ(accepted()[0].intervals.size(), 5000u);
  // The 5,000th row is at second 2500 and so is the first row left unread.
  EXPECT_EQ(bound(), "1700002499");

  ASSERT_TRUE(pass().ok());
  ASSERT_EQ(accepted().size(), 2u);
  std::set<std::string> intervals, visits;
  std::size_t total = 0;
  for (const Sent& s : accepted()) {
    intervals.insert(s.intervals.begin(), s.intervals.end());
    visits.insert(s.visits.begin(), s.visits.end());
    total += s.intervals.size() + s.visits.size();
  }
  EXPECT_EQ(intervals.size(), 6000u);
  EXPECT_EQ(visits.size(), 6000u);
  EXPECT_EQ(total, 12000u);
  EXPECT_EQ(accepted()[1].intervals_count, 1000);
  EXPECT_EQ(unsynced("activity_intervals"), "0");
  EXPECT_EQ(bound(), "1700003000");
}

TEST_F(SyncPass, AnIntervalRecoveredLateWithAnOldTimestampIsStillSent) {
  add_interval("i1", kSessionA, 1'700'000'000);
  add_interval("i3", kSessionA, 1'700'000'120);
  script_server();
  ASSERT_TRUE(pass().ok());
  ASSERT_EQ(bound(), "1700000120");

  // Recovery stores the interval of the minute in between only now.
  add_interval("i2", kSessionA, 1'700'000'060);
  console_.clear();
  ASSERT_TRUE(pass().ok());
  ASSERT_EQ(accepted().size(), 2u);
  EXPECT_EQ(accepted()[1].intervals, std::vector<std::string>{"i2"});
  EXPECT_TRUE(console_.contains(
      "🔤 Unsent rows at or before the last sync timestamp: reading from 1700000059"));
  EXPECT_EQ(unsynced("activity_intervals"), "0");
  EXPECT_EQ(bound(), "1700000120");
}

TEST_F(SyncPass, ASessionsMarksAreOneTransaction) {
  add_interval("i1", kSessionA, 1'700'000'000);
  add_visit("v1", kSessionA, 1'700'000'010);
  for (int n = 0; n < 250; ++n)
    add_break(fmt::format("b{:03}", n), kSessionA, 1'700'000'000 + n, 1'700'000'000 + n + 60);
  add_summary(kSessionA);
  exec(
      "CREATE TRIGGER refuse_summary_mark BEFORE UPDATE ON session_summaries "
      "BEGIN SELECT RAISE(ABORT, 'summary locked'); END");
  script_server();

  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(accepted().size(), 1u);
  EXPECT_EQ(accepted()[0].breaks.size(), 250u);
  // The last step failed, so nothing of the session is marked.
  EXPECT_EQ(unsynced("activity_intervals"), "1");
  EXPECT_EQ(unsynced("browser_events"), "1");
  EXPECT_EQ(unsynced("breaks"), "250");
  EXPECT_TRUE(console_.contains("🔤 Sync completed: 1 successful, 0 failed sessions"));
  EXPECT_EQ(console_.err_lines(),
            std::vector<std::string>{
                "⚠️ Failed to mark session data as synced: Driver error: summary locked"});

  exec("DROP TRIGGER refuse_summary_mark");
  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(unsynced("activity_intervals"), "0");
  EXPECT_EQ(unsynced("browser_events"), "0");
  EXPECT_EQ(unsynced("breaks"), "0");
  EXPECT_EQ(unsynced("session_summaries"), "0");
}

TEST_F(SyncPass, PurgeRemovesOnlyTheUsersOldUploadedRows) {
  const std::int64_t old = kNow - 30 * kDay - 1;
  const std::int64_t recent = kNow - 30 * kDay;
  add_interval("old", kSessionB, 1, "42", 1, old);
  add_interval("recent", kSessionB, 2, "42", 1, recent);
  add_interval("old-unsent", "d1b2c3d4-0000-4000-8000-00000000000d", 3, "42", 0, old);
  add_interval("other-user", kSessionB, 4, "43", 1, old);
  add_visit("old-v", kSessionB, 1, "42", 1, old);
  add_visit("recent-v", kSessionB, 2, "42", 1, recent);
  add_summary(kSessionB, "42", 1, old);
  add_summary(kSessionC, "42", 1, recent);
  add_interval("new", kSessionA, 1'700'000'000);
  script_server();

  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(rows("SELECT id FROM activity_intervals ORDER BY id"),
            (std::vector<std::string>{"new", "old-unsent", "other-user", "recent"}));
  EXPECT_EQ(rows("SELECT id FROM browser_events"), std::vector<std::string>{"recent-v"});
  EXPECT_EQ(rows("SELECT session_id FROM session_summaries"),
            std::vector<std::string>{std::string(kSessionC)});
  EXPECT_TRUE(console_.contains(
      "🧹 Purged 3 synced rows for user 42 (intervals: 1, events: 1, sessions: 1)"));
}

// VACUUM leaves no free page in the file; a purge that does not compact leaves some.
TEST_F(SyncPass, CompactsOnlyAfterPurgingMoreThanAThousandRows) {
  for (int purged : {1000, 1001}) {
    SCOPED_TRACE(purged);
    exec("DELETE FROM activity_intervals");
    exec("VACUUM");
    exec("BEGIN");
    for (int n = 0; n < purged; ++n)
      add_interval(fmt::format("old{:04}", n), kSessionB, n + 1, "42", 1, kNow - 40 * kDay);
    exec("COMMIT");
    add_interval(fmt::format("new{}", purged), kSessionA, 1'700'000'000 + purged);
    script_server();
    console_.clear();
    ASSERT_TRUE(pass().ok());
    EXPECT_TRUE(console_.contains(fmt::format("🧹 Purged {} synced rows", purged)));
    EXPECT_EQ(one("SELECT COUNT(*) FROM activity_intervals"), "1");
    const int free_pages = std::stoi(one("PRAGMA freelist_count"));
    if (purged > 1000)
      EXPECT_EQ(free_pages, 0);
    else
      EXPECT_GT(free_pages, 0);
  }
}

TEST_F(SyncPass, OnlyABodyAboveTenMebibytesIsReportedAndItIsSentAllTheSame) {
  service_.on("POST", kEndpoint, Reply{.status = 200});
  auto send_with_title = [&](std::string_view id, std::size_t title_length) {
    add_interval(id, kSessionA, 1'700'000'000);
    exec(fmt::format("UPDATE activity_intervals SET window_title = '{}' WHERE id = '{}'",
                     std::string(title_length, 'x'), id));
    console_.clear();
    EXPECT_TRUE(pass().ok());
    return service_.requests().back().body.size();
  };
  const std::size_t base = send_with_title("i1", 0);
  EXPECT_FALSE(console_.contains("Large payload warning"));

  const std::size_t limit = 10 * 1024 * 1024;
  EXPECT_EQ(send_with_title("i2", limit - base), limit);
  EXPECT_TRUE(console_.contains("🔤 Session a1b2c3d4 payload size: 10240.00KB"));
  EXPECT_FALSE(console_.contains("Large payload warning"));

  EXPECT_EQ(send_with_title("i3", limit - base + 1), limit + 1);
  EXPECT_TRUE(console_.contains("⚠️ Large payload warning: 10.00MB"));
  EXPECT_EQ(unsynced("activity_intervals"), "0");
}

TEST_F(SyncPass, AStoredBoundTextThatIsNoNumberCountsAsNone) {
  const struct {
    const char* stored;
    std::int64_t read_as;
  } cases[] = {{"abc", 0}, {"", 0}, {"-", 0}, {"+1700000005", 1700000005}, {"-5", -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    exec("DELETE FROM sync_metadata");
    set_bound(c.stored);
    console_.clear();
    ASSERT_TRUE(pass().ok());
    EXPECT_TRUE(console_.contains(fmt::format("🔤 Last sync timestamp for user 42: {}", c.read_as)));
  }
}

TEST_F(SyncPass, PassesNeverOverlap) {
  std::atomic<int> in_flight{0}, most{0};
  service_.on("POST", kEndpoint, [&](const testing::RecordedRequest&) {
    int now = ++in_flight;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(150ms);
    --in_flight;
    return Reply{.status = 200};
  });
  auto client = net::Client::create();
  ASSERT_TRUE(client.ok());

  add_interval("i1", kSessionA, 1'700'000'000);
  auto first = rt::spawn(rt::shell(), sync_with_pool(pool(), config_, *client, "tok"));
  // Wait until the first pass runs, then ask for more.
  for (int i = 0; i < 500 && !sync_pass_running(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(sync_pass_running());
  add_interval("i2", kSessionB, 1'700'000'010);
  auto skipped = rt::block_on(sync_with_pool_unless_running(pool(), config_, *client, "tok"));
  EXPECT_FALSE(skipped.has_value());
  auto second = rt::spawn(rt::shell(), sync_with_pool(pool(), config_, *client, "tok"));

  auto a = first.wait();
  auto b = second.wait();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(a->ok());
  EXPECT_TRUE(b->ok());
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(unsynced("activity_intervals"), "0");
  EXPECT_FALSE(sync_pass_running());

  auto ran = rt::block_on(sync_with_pool_unless_running(pool(), config_, *client, "tok"));
  ASSERT_TRUE(ran.has_value());
  EXPECT_TRUE(ran->ok());
}

TEST_F(SyncPass, OnceStoppedForTheExitNoFurtherSessionIsSentAndTheBoundHoldsBeforeThem) {
  struct Unstop {
    ~Unstop() { PASSES_STOPPED = false; }
  } unstop;
  add_interval("a1", kSessionA, 1'700'000'100);
  add_interval("b1", kSessionB, 1'700'000'050);
  add_interval("c1", kSessionC, 1'700'000'200);
  // The program stops waiting while the first session's upload is on its way.
  service_.on("POST", kEndpoint, [&](const testing::RecordedRequest&) {
    PASSES_STOPPED = true;
    return Reply{.status = 200, .body = "{\"success\":true}"};
  });

  auto r = pass();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(service_.requests_to(kEndpoint).size(), 1u);
  // The accepted session is marked; the others wait, and the bound stays below them.
  EXPECT_EQ(rows("SELECT id, synced_to_server FROM activity_intervals ORDER BY id"),
            (std::vector<std::string>{"a1|1", "b1|0", "c1|0"}));
  EXPECT_EQ(bound(), "1700000049");
  EXPECT_TRUE(console_.contains(
      "⏹️ Sync stopped as the program ends: 2 sessions left for the next run"));

  // Stopped before the pass: nothing is sent, and the pass says so.
  auto stopped = pass();
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "Sync stopped as the program ends: 2 sessions not sent");
  EXPECT_EQ(service_.requests_to(kEndpoint).size(), 1u);

  // The next run sends them.
  PASSES_STOPPED = false;
  accept_all();
  script_server();
  ASSERT_TRUE(pass().ok());
  EXPECT_EQ(unsynced("activity_intervals"), "0");
}

TEST(SyncWithDbSource, FailsWithoutADatabase) {
  console::Capture quiet;
  auto client = net::Client::create();
  ASSERT_TRUE(client.ok());
  auto r = rt::block_on(sync_with_db_source(SyncConfig{}, *client, "tok"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), db::NoPool::kMessage);
}

TEST(AppDataDirString, TheFolderOrWhyThereIsNone) {
  console::Capture quiet;
  platform::FakeEnv env{{{"API_BASE_URL", "https://api.example.test"}}};
  {
    platform::FakePaths paths("/opt/vl", "/home/ada/.local/share", "/tmp");
    EXPECT_EQ(get_app_data_dir_string().value_or("?"), "/home/ada/.local/share/Vantrell");
  }
  platform::FakePaths no_home("/opt/vl", "", "/tmp");
  auto r = get_app_data_dir_string();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Failed to get data directory");
}

}  // namespace
}  // namespace vl::sync
