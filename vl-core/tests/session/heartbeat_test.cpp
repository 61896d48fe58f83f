#include "session/heartbeat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/offline/token_store.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/env.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "state/cells.h"
#include "state/periods.h"
#include "testing/fake_service.h"

namespace vl::session {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;
using Lines = std::vector<std::string>;

constexpr std::string_view kPath = "/api/v1/auth/desktop/heartbeat";
constexpr const char* kForcedBody = R"({"code":"SESSION_FORCE_ENDED"})";

// Polls until `done` holds; generous, for a loaded machine.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

state::Periods with_heartbeat(std::chrono::milliseconds period) {
  state::Periods p;
  p.heartbeat = period;
  return p;
}

// A logged-in device: stored tokens and device id in the credential store, the service on
// 127.0.0.1 as API_BASE_URL.
class HeartbeatTest : public ::testing::Test {
 protected:
  HeartbeatTest() {
    put("offline_access_token", "access-7");
    put("offline_refresh_token", "refresh-7");
    put("offline_token_expiry", R"({"access_token_expiry":1,"refresh_token_expiry":2})");
    put("device_id", "device-42");
  }
  ~HeartbeatTest() override {
    stop_heartbeat();
    for (auto& handle : handles_) EXPECT_TRUE(handle.wait()) << "the task ends by itself";
    check_force_logout();
    state::TRACKING_REPORTED.store(false);
  }

  void put(const char* entry, std::string value) { store_.put_raw("Vantrell", entry, value); }

  // Starts the heartbeat from a task on the test's runtime, as the login command does.
  bool start() {
    auto started = rt::spawn(runtime_, start_in_task(&handles_)).wait();
    return started && *started;
  }
  static rt::Task<bool> start_in_task(std::vector<rt::JoinHandle<void>>* handles) {
    auto handle = start_heartbeat();
    if (!handle) co_return false;
    handles->push_back(std::move(*handle));
    co_return true;
  }

  // The last handle, waited for: the task has ended.
  void wait_for_end() {
    ASSERT_FALSE(handles_.empty());
    EXPECT_TRUE(handles_.back().wait());
    handles_.pop_back();
  }

  std::size_t beats() const { return service_.requests_to(kPath).size(); }

  FakeService service_;
  platform::FakeEnv env_{{{"API_BASE_URL", service_.url()}}};
  platform::FakeCredentialStore store_;
  console::Capture console_;
  std::vector<rt::JoinHandle<void>> handles_;
  rt::Runtime runtime_{"heartbeat-test", 2};
};

TEST_F(HeartbeatTest, OneBeatPostsTheDeviceAndTrackingStateWithTheStoredBearer) {
  service_.on("POST", kPath, Reply{.status = 204});
  state::TRACKING_REPORTED.store(true);
  auto beat = send_heartbeat({});
  ASSERT_TRUE(beat) << beat.error();

  auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, kPath);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer access-7");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(json::parse(requests[0].body).value(),
            json::parse(R"({"deviceId":"device-42","isTracking":true})").value());

  // The stored token is sent whatever its expiry says, and read afresh at every beat.
  put("offline_access_token", "access-8");
  state::TRACKING_REPORTED.store(false);
  ASSERT_TRUE(send_heartbeat({}));
  requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer access-8");
  EXPECT_EQ(json::parse(requests[1].body).value(),
            json::parse(R"({"deviceId":"device-42","isTracking":false})").value());
}

TEST_F(HeartbeatTest, TheAnswerDecidesTheOutcome) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> error;  // none: accepted
  };
  const Case cases[] = {
      {204, "", std::nullopt},
      {200, "not json at all", std::nullopt},
      {401, kForcedBody, "FORCE_ENDED"},
      {401, R"({"code":"SESSION_FORCE_ENDED","message":"elsewhere"})", "FORCE_ENDED"},
      {401, "", "UNAUTHORIZED"},
      {401, R"({"code":"TOKEN_EXPIRED"})", "UNAUTHORIZED"},
      {401, R"({"code":"session_force_ended"})", "UNAUTHORIZED"},
      {401, R"({"code":"SESSION_FORCE_ENDED )", "UNAUTHORIZED"},
      {401, R"("SESSION_FORCE_ENDED")", "UNAUTHORIZED"},
      {403, kForcedBody, "Heartbeat HTTP 403 Forbidden"},
      {500, "", "Heartbeat HTTP 500 Internal Server Error"},
      {599, "", "Heartbeat HTTP 599 <unknown status code>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.body);
    service_.on("POST", kPath,
                Reply{.status = c.status, .body = c.body, .content_type = "application/json"});
    auto beat = send_heartbeat({});
    if (c.error) {
      ASSERT_FALSE(beat);
      EXPECT_EQ(beat.error(), *c.error);
    } else {
      EXPECT_TRUE(beat) << beat.error();
    }
  }
  // A beat itself prints no failure; the task does.
  EXPECT_TRUE(console_.err_lines().empty());
}

TEST_F(HeartbeatTest, WithoutStoredTokensOrServerTheBeatFailsWithTheReason) {
  store_.fail(platform::FakeCredentialStore::Operation::Read,
              platform::CredentialError::not_found());
  auto expected = auth::offline::load_offline_tokens();
  ASSERT_FALSE(expected);
  auto beat = send_heartbeat({});
  ASSERT_FALSE(beat);
  EXPECT_EQ(beat.error(), "No tokens: " + expected.error());
  store_.clear_failures();

  platform::FakeEnv closed{{{"API_BASE_URL", testing::closed_url()}}};
  beat = send_heartbeat({});
  ASSERT_FALSE(beat);
  EXPECT_FALSE(beat.error().empty());
  EXPECT_NE(beat.error(), "FORCE_ENDED");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(HeartbeatTest, StoppingBeforeTheFirstPeriodSendsNothing) {
  state::ScopedPeriods periods(with_heartbeat(300ms));
  service_.on("POST", kPath, Reply{.status = 204});
  const auto started = Clock::now();
  ASSERT_TRUE(start());
  EXPECT_TRUE(HEARTBEAT_RUNNING.load());
  EXPECT_TRUE(stop_heartbeat());
  EXPECT_FALSE(stop_heartbeat());  // the previous value
  wait_for_end();
  EXPECT_GE(Clock::now() - started, 300ms) << "the task ends at its next tick";
  EXPECT_EQ(beats(), 0u);
}

TEST_F(HeartbeatTest, BeatsEveryPeriodAfterTheFirstAndCarriesOnAfterFailures) {
  state::ScopedPeriods periods(with_heartbeat(100ms));
  std::mutex mu;
  std::vector<Clock::time_point> arrivals;
  service_.on("POST", kPath, [&](const RecordedRequest&) {
    std::lock_guard lock(mu);
    arrivals.push_back(Clock::now());
    return Reply{.status = 401};
  });
  const auto started = Clock::now();
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return beats() >= 2; }));
  {
    std::lock_guard lock(mu);
    EXPECT_GE(arrivals.front() - started, 100ms) << "no beat for the tick at the start";
  }

  // isTracking follows the page's report from one beat to the next.
  state::TRACKING_REPORTED.store(true);
  auto tracking_reported = [&] {
    for (const RecordedRequest& r : service_.requests_to(kPath)) {
      if (json::parse(r.body)->find("isTracking")->as_bool()) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually(tracking_reported));

  stop_heartbeat();
  wait_for_end();
  const Lines lines = console_.err_lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line, "⚠️ [HEARTBEAT] Failed: UNAUTHORIZED");
  EXPECT_FALSE(FORCE_LOGOUT.load());
}

TEST_F(HeartbeatTest, AForcedEndIsReportedOnceAndEndsTheTask) {
  state::ScopedPeriods periods(with_heartbeat(20ms));
  EXPECT_FALSE(check_force_logout());
  service_.on("POST", kPath, Reply{.status = 401, .body = kForcedBody});
  ASSERT_TRUE(start());
  wait_for_end();  // by itself

  EXPECT_EQ(beats(), 1u);
  EXPECT_FALSE(HEARTBEAT_RUNNING.load());
  EXPECT_EQ(console_.err_lines(),
            Lines{"⚠️ [HEARTBEAT] Force-logout detected from another device"});
  EXPECT_TRUE(check_force_logout());
  EXPECT_FALSE(check_force_logout());

  // A new login starts a new heartbeat; the flag stays down until the server says so again.
  service_.on("POST", kPath, Reply{.status = 204});
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return beats() >= 2; }));
  EXPECT_FALSE(check_force_logout());
}

TEST_F(HeartbeatTest, OneTaskPerLoginEvenAfterAQuickLogoutAndLogin) {
  state::ScopedPeriods periods(with_heartbeat(200ms));
  service_.on("POST", kPath, Reply{.status = 204});
  ASSERT_TRUE(start());
  EXPECT_FALSE(start()) << "a second start while running starts nothing";
  ASSERT_EQ(handles_.size(), 1u);

  // Logout and login within one period: the first task ends at its next tick, although the
  // flag is set again, and the second one beats on.
  stop_heartbeat();
  ASSERT_TRUE(start());
  ASSERT_EQ(handles_.size(), 2u);
  auto first = std::move(handles_.front());
  handles_.erase(handles_.begin());
  ASSERT_TRUE(eventually([&] { return first.finished(); })) << "two tasks beat";
  EXPECT_TRUE(first.wait());
  EXPECT_FALSE(handles_.back().finished());
  EXPECT_TRUE(HEARTBEAT_RUNNING.load());
  const std::size_t before = beats();
  ASSERT_TRUE(eventually([&] { return beats() >= before + 2; }));
}

}  // namespace
}  // namespace vl::session
