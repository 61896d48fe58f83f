#pragma once

// A logged-in user, a migrated database of the test's own, a fake server for the activity
// uploads, a fake credential store, environment and clock, and the console captured; the
// sync's process-wide state is put back after each test.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "../db/db_test_util.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "sync/auto_sync.h"
#include "sync/on_demand.h"
#include "sync/pass.h"
#include "sync/service.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"
#include "testing/temp_dir.h"

namespace vl::sync::test {

using namespace std::chrono_literals;

inline constexpr std::int64_t kNow = 1'800'000'000;
inline constexpr std::string_view kSessionA = "a1b2c3d4-0000-4000-8000-00000000000a";
inline constexpr std::string_view kSessionB = "b1b2c3d4-0000-4000-8000-00000000000b";

// Polls `done` for up to `limit`; true when it held.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  for (auto waited = 0ms; waited < limit; waited += 10ms) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// A text file of this folder, with "{url}" replaced by `url`.
inline std::string fixture(std::string_view name, std::string_view url = "") {
  const char* data = std::getenv("VL_TEST_DATA");
  EXPECT_NE(data, nullptr);
  std::string text = testing::TempDir::read(std::filesystem::path(data ? data : ".") / name);
  for (std::size_t at; (at = text.find("{url}")) != std::string::npos;) text.replace(at, 5, url);
  return text;
}

inline state::Periods sync_periods() {
  state::Periods p = state::fast_periods();
  // Limits stay generous: a loaded machine must not make a local request time out.
  p.sync_probe_timeout = 20s;
  p.sync_test_call_limit = 20s;
  // Loops tick only when a test shortens these.
  p.sync_minute = 1h;
  p.auto_sync = 1h;
  return p;
}

class SyncFixture : public db::test::MigratedDb {
 protected:
  void SetUp() override {
    MigratedDb::SetUp();
    log_in(42, 7, "ada@example.test");
    env_.set("API_BASE_URL", server_.url());
    env_.set("COMPUTERNAME", "desk-01");
    accept_uploads();
  }

  void TearDown() override {
    // Loops end at their next turn once the application exits; an idle one waiting for a
    // long period is dropped with the runtime.
    state::APP_EXITING = true;
    eventually(
        [&] {
          return count_lines("📤 Sync service shutting down...") >=
                     count_lines("📤 Starting background sync service...") &&
                 count_lines("🔄 Auto-sync background task stopped") >=
                     count_lines("🔄 Starting auto-sync for: ");
        },
        2s);
    wait_for_passes();
    runtime_.shutdown();
    state::APP_EXITING = false;
    *state::CURRENT_USER->lock() = std::nullopt;
    rt::block_on(clear_service());
    PENDING_SYNCS = 0;
    LAST_SYNC_TIME = 0;
    AUTO_SYNC_ACTIVE = false;
  }

  static rt::Task<void> clear_service() {
    auto slot = co_await SYNC_SERVICE->write();
    *slot = std::nullopt;
  }

  // Waits until no pass runs: a pass of its own, with nobody logged in, starts only then.
  void wait_for_passes() {
    auto user = state::get_current_user().value_or(std::nullopt);
    *state::CURRENT_USER->lock() = std::nullopt;
    auto client = net::Client::create();
    ASSERT_TRUE(client.ok());
    (void)rt::block_on(sync_with_pool(pool(), SyncConfig{}, *client, "barrier"));
    *state::CURRENT_USER->lock() = std::move(user);
  }

  // Runs a task on the test's runtime and waits for its value.
  template <typename T>
  T run(rt::Task<T> task) {
    auto joined = rt::spawn(runtime_, std::move(task)).wait();
    EXPECT_TRUE(joined.ok()) << (joined ? "" : joined.error());
    if constexpr (!std::is_void_v<T>) return std::move(joined).value();
  }

  static void log_in(std::uint64_t user_id, std::uint64_t org_id, std::string email) {
    state::User u;
    u.user_id = user_id;
    u.organisation_id = org_id;
    u.email = std::move(email);
    *state::CURRENT_USER->lock() = u;
  }
  static void log_out() { *state::CURRENT_USER->lock() = std::nullopt; }

  // A stored token that the access-token lookup takes.
  std::string store_token(std::int64_t valid_for = 3600) {
    std::string token = testing::jwt_expiring_at(kNow + valid_for);
    store_.put_raw("Vantrell", "access_token", token);
    return token;
  }

  // The upload endpoint answers `status` to every session and records the tokens it saw.
  void accept_uploads() { answer_uploads(200, "{\"success\":true}"); }
  void answer_uploads(int status, std::string body,
                      std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    server_.on("POST", kActivityUploadEndpoint,
               testing::Reply{.status = status, .body = std::move(body), .delay = delay});
  }
  std::vector<testing::RecordedRequest> uploads() const {
    return server_.requests_to(kActivityUploadEndpoint);
  }
  std::vector<std::string> upload_tokens() const {
    std::vector<std::string> out;
    for (const auto& r : uploads()) out.push_back(r.header("Authorization").value_or(""));
    return out;
  }

  // A service on this test's database with the server as its base URL, installed.
  SyncService install_service(bool enabled = true) {
    SyncConfig config = default_sync_config();
    config.enabled = enabled;
    auto service = run(create_sync_service(std::move(config), &pool()));
    EXPECT_TRUE(service.ok()) << (service ? "" : service.error());
    run(install(*service));
    return *service;
  }
  static rt::Task<void> install(SyncService service) {
    auto slot = co_await SYNC_SERVICE->write();
    *slot = std::move(service);
  }

  int count_lines(std::string_view prefix) const {
    int n = 0;
    for (const auto& line : console_.lines())
      if (line.text.starts_with(prefix)) ++n;
    return n;
  }

  void exec(std::string_view sql) { db::test::exec(conn(), sql); }
  std::string one(std::string_view sql) { return db::test::one(conn(), sql); }

  void add_interval(std::string_view id, std::string_view session, std::int64_t ts,
                    std::string_view user = "42", std::string_view app = "Code") {
    exec(fmt::format(
        "INSERT INTO activity_intervals (id, session_id, user_id, org_id, device_id, timestamp, "
        "local_timestamp, utc_timestamp, timezone, application_name, window_title, "
        "activity_type, category, interval_duration, active_duration, idle_duration, "
        "keystrokes, focus_score, productivity_score, created_at, updated_at) VALUES ('{}', "
        "'{}', '{}', '7', 'dev-1', {}, 'l', 'u', '+00:00', '{}', 'w', 'productive', "
        "'Development', 60, 50, 10, 12, 0.5, 0.75, {}, {})",
        id, session, user, ts, app, ts, ts));
  }
  void add_visit(std::string_view id, std::string_view session, std::int64_t ts,
                 std::string_view user = "42") {
    exec(fmt::format(
        "INSERT INTO browser_events (id, session_id, user_id, org_id, timestamp, event_type, "
        "url, domain, page_title, scroll_depth, synced_to_server, created_at) VALUES ('{}', "
        "'{}', '{}', '7', {}, 'visit', 'https://docs.test/', 'docs.test', 'Docs', 0.5, 0, {})",
        id, session, user, ts, ts));
  }
  void set_bound(std::string_view value, std::string_view user = "42") {
    exec(fmt::format(
        "INSERT INTO sync_metadata (key, user_id, org_id, value) VALUES "
        "('last_sync_timestamp', '{}', '7', '{}') ON CONFLICT(key, user_id) DO UPDATE SET "
        "value = excluded.value",
        user, value));
  }
  std::string unsynced_intervals() {
    return one("SELECT COUNT(*) FROM activity_intervals WHERE synced_to_server = 0");
  }

  state::ScopedPeriods periods_{sync_periods()};
  testing::TempDir home_;
  platform::FakePaths paths_{home_ / "bin", home_ / "share", home_ / "tmp"};
  platform::FakeClock clock_{{kNow, 0}};
  platform::FakeEnv env_;
  platform::FakeCredentialStore store_;
  console::Capture console_;
  testing::FakeService server_;
  rt::Runtime runtime_{"sync-test", 2};
};

}  // namespace vl::sync::test
