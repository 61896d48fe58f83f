#include <algorithm>

#include "base/utf8.h"
#include "json/value.h"
#include "sync/diagnostics.h"
#include "sync/endpoint_tests.h"
#include "sync/state_commands.h"
#include "sync_fixture.h"

namespace vl::sync::test {
namespace {

using SyncReports = SyncFixture;

std::string upload_url(const testing::FakeService& server) {
  return server.url("/api/v1/logs/bulk-upload/desktop-activity");
}

TEST_F(SyncReports, UserContext) {
  EXPECT_EQ(debug_user_context(), fixture("user_context.txt"));
  log_out();
  EXPECT_EQ(debug_user_context(), fixture("user_context_nobody.txt"));
}

TEST_F(SyncReports, SyncTimestamps) {
  set_bound("1700000000");
  add_interval("i1", kSessionA, 1'700'000'100, "42", "Code");
  add_interval("i2", kSessionA, 1'700'000'200, "42", "Browser");
  // The newest has no calendar date: its line is left out and keeps its number.
  add_interval("i3", kSessionA, 10'000'000'000'000, "42", "Far");
  add_interval("i4", kSessionB, 1'700'000'050, "42", "Old");
  add_interval("other", kSessionB, 1'700'000'300, "43", "Theirs");
  add_visit("v1", kSessionA, 1'700'000'000);
  EXPECT_EQ(debug_sync_timestamps(&pool()), fixture("sync_timestamps.txt"));
}

TEST_F(SyncReports, SyncTimestampsBookmarkLines) {
  const struct {
    std::optional<std::string> stored;
    std::string lines;
  } cases[] = {
      {std::nullopt, "📅 No previous sync found (timestamp = 0)\n"},
      {"letters", "📅 No previous sync found (timestamp = 0)\n"},
      {"1.5", "📅 No previous sync found (timestamp = 0)\n"},
      {"+12", "📅 Last sync timestamp: 12\n📅 Last sync date: 1970-01-01T00:00:12+00:00\n"},
      {"10000000000000", "📅 Last sync timestamp: 10000000000000\n❌ Invalid last sync timestamp!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("no row"));
    exec("DELETE FROM sync_metadata");
    if (c.stored) set_bound(*c.stored);
    const std::string report = debug_sync_timestamps(&pool());
    EXPECT_NE(report.find("👤 Current user_id: 42\n\n" + c.lines + "\n⏰ Current timestamp: "),
              std::string::npos)
        << report;
  }

  // Nobody logged in: the empty user id's rows; no database: its error and zero counts.
  log_out();
  add_interval("anon", kSessionA, 1'700'000'000, "");
  std::string anonymous = debug_sync_timestamps(&pool());
  EXPECT_NE(anonymous.find("👤 Current user_id: \n\n"), std::string::npos) << anonymous;
  EXPECT_NE(anonymous.find("📊 Unsynced intervals in DB: 1\n"), std::string::npos) << anonymous;
  std::string closed = debug_sync_timestamps(nullptr);
  EXPECT_NE(closed.find("❌ Error reading last sync: DB pool not initialised"), std::string::npos);
  EXPECT_NE(closed.find("📊 Unsynced intervals in DB: 0\n"), std::string::npos);
}

TEST_F(SyncReports, MemoryStatus) {
  PENDING_SYNCS = 2;
  AUTO_SYNC_ACTIVE = true;
  LAST_SYNC_TIME = 1'700'000'000;
  EXPECT_EQ(get_sync_memory_status(),
            fixture("memory_status.txt", (home_ / "share" / "Vantrell-Dev").string()));

  PENDING_SYNCS = 0;
  AUTO_SYNC_ACTIVE = false;
  LAST_SYNC_TIME = 0;
  env_.set("API_BASE_URL", "https://api.example.test");
  const std::string production = get_sync_memory_status();
  EXPECT_TRUE(
      production.starts_with("🔍 Sync Memory Status (PRODUCTION):\n- Environment: "
                             "PRODUCTION\n"))
      << production;
  EXPECT_TRUE(production.ends_with(
      "- Pending syncs: 0\n- Auto-sync active: false\n- Last sync: never\n- Storage backend: "
      "SQLite"))
      << production;

  platform::FakePaths homeless("/opt/vl", "", "/tmp");
  LAST_SYNC_TIME = 20'000'000'000'000;
  const std::string unknown = get_sync_memory_status();
  EXPECT_NE(unknown.find("- Data directory: unknown\n"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("- Last sync: unknown\n"), std::string::npos) << unknown;
}

TEST_F(SyncReports, SyncPayload) {
  store_token();
  set_bound("1700000000");
  add_interval("i0", kSessionA, 1'699'999'000);  // at or below the bookmark: not read
  add_interval("i1", kSessionA, 1'700'000'100);
  add_interval("i2", kSessionA, 1'700'000'160, "42", "Terminal");
  add_interval("i3", kSessionB, 1'700'000'200);
  add_visit("v1", kSessionA, 1'700'000'120);
  add_visit("v2", kSessionB, 1'700'000'130);
  EXPECT_EQ(debug_sync_payload(&pool()), fixture("sync_payload.txt", server_.url()));
}

TEST_F(SyncReports, SyncPayloadEndsEarly) {
  // No token: nothing about the user follows.
  std::string no_token = debug_sync_payload(&pool());
  EXPECT_TRUE(no_token.ends_with(
      "🔐 Authentication Check:\n❌ No access token: Valid JWT access token not found. Please "
      "log in again.\n"))
      << no_token;

  store_token();
  log_out();
  EXPECT_TRUE(debug_sync_payload(&pool()).ends_with("\n❌ No user context\n"));

  // Only visits: no sessions are formed, the address is still shown.
  log_in(42, 7, "ada@example.test");
  add_visit("v1", kSessionA, 1'700'000'000);
  const std::string visits_only = debug_sync_payload(&pool());
  EXPECT_TRUE(visits_only.ends_with(fmt::format(
      "✅ Read 0 unsynced intervals, 1 unsynced browser events (since ts 0)\n\n📋 Found 0 unique "
      "sessions:\n\n🌐 API URL: {}\n",
      upload_url(server_))))
      << visits_only;

  exec("UPDATE browser_events SET synced_to_server = 1");
  EXPECT_TRUE(debug_sync_payload(&pool()).ends_with("⚠️ No unsynced data found\n"));
}

TEST_F(SyncReports, SyncPayloadReadsFiveHundredRows) {
  store_token();
  exec("BEGIN");
  for (int i = 0; i < 600; ++i)
    add_interval(fmt::format("i{:03}", i), kSessionA, 1'700'000'000 + i);
  exec("COMMIT");
  const std::string report = debug_sync_payload(&pool());
  EXPECT_NE(report.find("✅ Read 500 unsynced intervals"), std::string::npos);
  EXPECT_NE(report.find("  Session a1b2c3d4...: 500 intervals\n"), std::string::npos);
  // The preview is the body's first 300 bytes.
  const std::size_t at = report.find("📄 JSON preview:\n");
  ASSERT_NE(at, std::string::npos);
  const std::size_t start = at + std::string_view("📄 JSON preview:\n").size();
  EXPECT_EQ(report.find('\n', start) - start, 300u);
}

// The preview never ends inside a character: one of the two names puts a character's
// bytes across the 300th byte.
TEST_F(SyncReports, SyncPayloadPreviewKeepsWholeCharacters) {
  store_token();
  std::vector<std::size_t> lengths;
  for (std::string name : {std::string(), std::string("a")}) {
    for (int i = 0; i < 100; ++i) name += "é";
    exec("DELETE FROM activity_intervals");
    add_interval("i1", kSessionA, 1'700'000'000, "42", name);
    const std::string report = debug_sync_payload(&pool());
    const std::size_t at = report.find("📄 JSON preview:\n");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + std::string_view("📄 JSON preview:\n").size();
    const std::string preview = report.substr(start, report.find('\n', start) - start);
    EXPECT_TRUE(base::is_valid_utf8(preview)) << preview;
    lengths.push_back(preview.size());
  }
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<std::size_t>{299, 300}));
}

TEST_F(SyncReports, ProbeReportsWhateverTheServerAnswers) {
  env_.set("ACCESS_TOKEN", "h.p.s");
  log_out();
  server_.on("POST", kActivityUploadEndpoint, testing::Reply{.status = 401, .body = "expired"});
  auto report = probe_sync_endpoint();
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(*report, fixture("probe.txt", upload_url(server_)));

  const auto seen = uploads();
  ASSERT_EQ(seen.size(), 1u);
  const auto& sent = seen.front();
  EXPECT_EQ(sent.header("Authorization"), "Bearer h.p.s");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_FALSE(sent.header("User-Agent").value_or("").starts_with("Vantrell"));
  auto body = json::parse(sent.body);
  ASSERT_TRUE(body.ok());
  const json::Value& interval = body->find("intervals")->as_array().at(0);
  EXPECT_EQ(interval.find("user_id")->as_unsigned(), 1u);
  EXPECT_EQ(interval.find("device_id")->as_string(), "desk-01");
  EXPECT_EQ(interval.find("timestamp")->as_unsigned(), static_cast<std::uint64_t>(kNow));
  EXPECT_EQ(interval.find("utc_timestamp")->as_string(), "2027-01-15T08:00:00+00:00");
  EXPECT_EQ(interval.find("timezone")->as_string(), "+0000");
  const json::Value& visit = body->find("browser_events")->as_array().at(0);
  EXPECT_EQ(visit.find("session_id")->as_string(), interval.find("session_id")->as_string());
  EXPECT_EQ(json::write_json(*body->find("time_tracking")),
            R"({"daily_project_task_times":{},"total_project_times":{},"total_task_times":{}})");
}

TEST_F(SyncReports, ProbeFailures) {
  auto no_token = probe_sync_endpoint();
  ASSERT_FALSE(no_token.ok());
  EXPECT_EQ(no_token.error(),
            "Failed to get token: Valid JWT access token not found. Please log in again.");

  env_.set("ACCESS_TOKEN", "h.p\x01.s");
  auto bad_header = probe_sync_endpoint();
  ASSERT_FALSE(bad_header.ok());
  EXPECT_EQ(bad_header.error(), "failed to parse header value");
  EXPECT_TRUE(uploads().empty());

  env_.set("ACCESS_TOKEN", "h.p.s");
  env_.set("API_BASE_URL", testing::closed_url());
  auto refused = probe_sync_endpoint();
  ASSERT_TRUE(refused.ok());
  EXPECT_NE(refused->find("\n📦 Test payload includes 1 intervals and 1 browser events\n\n"
                          "Request failed: "),
            std::string::npos)
      << *refused;
}

TEST_F(SyncReports, ActualApiCallTestsEachSessionAndMarksNothing) {
  store_token();
  set_bound("1800000000");
  add_interval("i1", kSessionA, 1'700'000'100);
  add_interval("i2", kSessionA, 1'700'000'160);
  add_visit("v1", kSessionA, 1'700'000'120);
  add_visit("v2", kSessionB, 1'700'000'130);
  server_.on("POST", kActivityUploadEndpoint, [](const testing::RecordedRequest& r) {
    const bool first = r.body.find(std::string(kSessionA)) != std::string::npos;
    return first ? testing::Reply{.status = 200, .body = "{\"success\":true}"}
                 : testing::Reply{.status = 422, .body = "session mismatch"};
  });
  const std::string report = run(test_actual_api_call(&pool()));
  EXPECT_EQ(report, fixture("actual_api_call.txt", upload_url(server_)));
  EXPECT_EQ(uploads().size(), 2u);
  for (const auto& r : uploads())
    EXPECT_FALSE(r.header("User-Agent").value_or("").starts_with("V"));
  EXPECT_EQ(unsynced_intervals(), "2");
  EXPECT_EQ(one("SELECT value FROM sync_metadata"), "1800000000");
}

TEST_F(SyncReports, ActualApiCallEndsEarly) {
  const std::string no_token = run(test_actual_api_call(&pool()));
  EXPECT_TRUE(no_token.ends_with(
      "==========================================\n\n❌ No access token: Valid JWT access token "
      "not found. Please log in again.\n"))
      << no_token;

  const std::string token = store_token();
  log_out();
  EXPECT_EQ(run(test_actual_api_call(&pool())),
            fmt::format("🌐 ACTUAL API CALL TEST (SESSION-GROUPED)\n"
                        "==========================================\n\n"
                        "✅ Got access token ({})\n"
                        "❌ No user logged in — cannot test sync\n",
                        token.size()));

  log_in(42, 7, "ada@example.test");
  EXPECT_TRUE(run(test_actual_api_call(&pool()))
                  .ends_with("👤 User ID: 42\n📊 Read 0 intervals, 0 events from DB\n"
                             "⚠️ No data found to sync\n"));
}

// A server that never answers no longer holds the report: each upload has a time limit.
TEST_F(SyncReports, ActualApiCallGivesUpOnAServerThatNeverAnswers) {
  periods_.value().sync_test_call_limit = 200ms;
  testing::BlackHole silent;
  env_.set("API_BASE_URL", silent.url());
  store_token();
  add_interval("i1", kSessionA, 1'700'000'100);
  add_interval("i2", kSessionB, 1'700'000'200);
  const std::string report = run(test_actual_api_call(&pool()));
  EXPECT_EQ(count_lines("🔤 Creating session summary for session: "), 2);
  std::size_t failures = 0;
  for (std::size_t at = 0; (at = report.find("  ❌ API call failed: ", at)) != std::string::npos;
       ++at)
    ++failures;
  EXPECT_EQ(failures, 2u) << report;
  EXPECT_TRUE(report.ends_with(
      "  ✅ Successful sessions: 0\n  ❌ Failed sessions: 2\n  📈 Total intervals processed: 0\n"
      "  🌐 Total events processed: 0\n\n💥 ALL SESSIONS FAILED!\n"
      "Check authentication and session ID consistency.\n"))
      << report;
}

db::ActivityIntervalData handed_over(std::string id) {
  auto value = json::parse(fmt::format(
      R"({{"id":"{}","session_id":"s-1","user_id":-5,"device_id":"d","timestamp":1700000000,)"
      R"("local_timestamp":"l","utc_timestamp":"u","timezone":"+00:00",)"
      R"("application_name":"Code","window_title":"w","page_title":null,"url":null,)"
      R"("domain":null,"url_path":null,"activity_type":"productive","category":"dev",)"
      R"("interval_duration":60,"active_duration":50,"idle_duration":10,)"
      R"("keystrokes":4294967297,"mouse_clicks":2,"mouse_moves":3,"window_switches":1,)"
      R"("focus_score":0.5,"productivity_score":0.5,"distraction_level":0.1,"project_id":null,)"
      R"("project_name":null,"task_id":null,"task_name":null,"screenshot_path":null,)"
      R"("unusual_patterns":["burst"],"tags":[],"notes":null,"recovered":true}})",
      id));
  EXPECT_TRUE(value.ok());
  auto read = json::read_json_value<db::ActivityIntervalData>(*value);
  EXPECT_TRUE(read.ok()) << (read ? "" : read.error().text());
  return *read;
}

TEST_F(SyncReports, StoredIntervalsAreNewAndUnsynced) {
  EXPECT_EQ(store_activity_data(&pool(), handed_over("x1")).value_or("?"),
            "Activity data stored successfully");
  const char* columns =
      "SELECT user_id, org_id, keystrokes, unusual_patterns, tags, page_title, synced_to_server, "
      "sync_attempts, last_sync_attempt, created_at, updated_at, recovered FROM "
      "activity_intervals WHERE id = ";
  const std::string stored = fmt::format("-5|7|1|[\"burst\"]|[]|NULL|0|0|NULL|{}|{}|0", kNow, kNow);
  EXPECT_EQ(one(std::string(columns) + "'x1'"), stored);

  // The same id again: answered the same, the row kept as it was.
  clock_.advance(std::chrono::seconds(60));
  EXPECT_EQ(store_activity_data(&pool(), handed_over("x1")).value_or("?"),
            "Activity data stored successfully");
  EXPECT_EQ(one(std::string(columns) + "'x1'"), stored);

  // Without a user id of its own: the logged-in user's; nobody logged in: empty texts.
  db::ActivityIntervalData anonymous = handed_over("x2");
  anonymous.user_id = std::nullopt;
  log_out();
  ASSERT_TRUE(store_activity_data(&pool(), anonymous).ok());
  EXPECT_EQ(one("SELECT user_id || '|' || org_id FROM activity_intervals WHERE id = 'x2'"), "|");

  auto closed = store_activity_data(nullptr, handed_over("x3"));
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), db::NoPool::kMessage);

  exec("DROP TABLE activity_intervals");
  auto failed = store_activity_data(&pool(), handed_over("x4"));
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("Driver error: no such table")) << failed.error();
}

TEST_F(SyncReports, ResetSetsTheUsersBookmarkToZero) {
  set_bound("1700000000");
  set_bound("1700000000", "43");
  const std::string done = "✅ Sync state reset! Next sync will include all unsynced data.";
  EXPECT_EQ(reset_sync_state(&pool()).value_or("?"), done);
  EXPECT_EQ(reset_sync_state(&pool()).value_or("?"), done);
  log_out();
  EXPECT_EQ(reset_sync_state(&pool()).value_or("?"), done);
  EXPECT_EQ(db::test::rows(conn(),
                           "SELECT user_id, org_id, value FROM sync_metadata ORDER BY "
                           "user_id"),
            (std::vector<std::string>{"||0", "42|7|0", "43|7|1700000000"}));

  auto closed = reset_sync_state(nullptr);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), fmt::format("❌ Failed to reset sync state: {}", db::NoPool::kMessage));
  exec("DROP TABLE sync_metadata");
  auto failed = reset_sync_state(&pool());
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("❌ Failed to reset sync state: Driver error: "))
      << failed.error();
}

}  // namespace
}  // namespace vl::sync::test
