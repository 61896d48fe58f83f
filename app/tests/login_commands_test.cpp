#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "auth/offline/token_store.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "json/value.h"
#include "no_app.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "session/heartbeat.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "storage/user_cache.h"
#include "sync_call.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::string_view kLogoutPath = "/api/v1/auth/desktop/session/logout";
constexpr std::string_view kDay = "2023-11-14";

void reset_session_cells() {
  session::stop_heartbeat();
  *state::CURRENT_USER->lock() = std::nullopt;
  state::LOGGED_IN->store(false);
  state::DAILY_TOTAL_SECONDS->store(0);
  state::DAILY_BREAK_SECONDS->store(0);
  state::TRACKED_DAY->lock()->clear();
  state::TRACKING_REPORTED.store(false);
}

// The sign-in commands of the application's table, dispatched as the page calls them, with
// the service on a local fake and a daily-totals loader the test controls.
class LoginCommandsTest : public ::testing::Test {
 protected:
  LoginCommandsTest() {
    reset_session_cells();
    service_.on("GET", "/health", Reply{.status = 200});
    service_.on("HEAD", "/probe", Reply{.status = 200});
  }
  ~LoginCommandsTest() override { reset_session_cells(); }

  CommandSettings settings() {
    CommandSettings s;
    s.network.default_api_base_url = testing::closed_url();
    s.network.development_api_base_url = testing::closed_url();
    s.network.ip_echo_url = testing::closed_url();
    s.network.public_probe_endpoints = {service_.url("/probe")};
    s.load_daily_totals = [this]() -> rt::Task<Status<>> {
      ++loads_;
      if (load_error_) co_return Err{*load_error_};
      state::DAILY_TOTAL_SECONDS->store(3600);
      state::DAILY_BREAK_SECONDS->store(120);
      *state::TRACKED_DAY->lock() = std::string(kDay);
      co_return ok_unit;
    };
    return s;
  }

  Answer call(std::string command, std::string_view args = "{}") {
    return call_and_wait(dispatcher_, std::move(command), args, 30s);
  }

  void store_tokens(std::int64_t access_expiry = kNow + 3600) {
    console::Capture quiet;
    ASSERT_TRUE(auth::offline::save_offline_tokens(
                    {.access_token = testing::jwt_expiring_at(access_expiry, "ana@example.com"),
                     .refresh_token = "stored-refresh",
                     .access_token_expiry = access_expiry,
                     .refresh_token_expiry = kNow + 86'400})
                    .ok());
  }
  bool has_offline_tokens() const {
    return store_.stored("Vantrell", "offline_access_token").has_value();
  }

  static std::optional<std::string> current_email() {
    auto user = state::CURRENT_USER->lock();
    if (!user->has_value()) return std::nullopt;
    return (*user)->email;
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "exe", dir_ / "appdata", dir_ / "tmp"};
  platform::FakeClock clock_{{kNow, 0}};
  platform::FakeCredentialStore store_;
  testing::FakeService service_;
  platform::FakeEnv env_{{{"API_BASE_URL", service_.url()}}};
  console::Capture console_;
  std::atomic<int> loads_{0};
  std::optional<std::string> load_error_;
  rt::Runtime runtime_{"login-commands", 2};
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_{app_command_table(settings()), managed_, app_, runtime_};
};

constexpr std::string_view kUserJson =
    R"({"id":"u-1","userId":41,"fullName":"Ana","email":"ana@example.com","accessLevel":"admin",)"
    R"("organisation":"Org","organisationId":9,"organisationSettings":{"trackingType":"auto"}})";

TEST_F(LoginCommandsTest, LoggedInInstallsTheUserAndRaisesTodayToTheLargerTotal) {
  struct Case {
    const char* api_total;  // the JSON member, or none
    std::uint64_t expected;
    bool seeded;
  };
  const Case cases[] = {
      {nullptr, 3600, false}, {"null", 3600, false}, {"0", 3600, false},
      {"3600", 3600, false},  {"1000", 3600, false}, {"5000", 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api_total ? c.api_total : "absent");
    console_.clear();
    std::string args = fmt::format(R"({{"value":true,"user":{})", kUserJson);
    if (c.api_total) args += fmt::format(R"(,"todayTotalFromApi":{})", c.api_total);
    auto answer = call("set_login_status", args + "}");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->text, "null");
    EXPECT_EQ(state::DAILY_TOTAL_SECONDS->load(), c.expected);
    EXPECT_EQ(state::DAILY_BREAK_SECONDS->load(), 120u);  // never seeded
    const std::vector<std::string> seeded = {
        "📊 Seeded today total from API: 5000s (local was 3600s)"};
    std::vector<std::string> seeding_lines;
    for (auto& line : console_.out_lines())
      if (line.starts_with("📊 Seeded")) seeding_lines.push_back(line);
    EXPECT_EQ(seeding_lines, c.seeded ? seeded : std::vector<std::string>{});
  }
  EXPECT_EQ(loads_.load(), static_cast<int>(std::size(cases)));
  EXPECT_EQ(current_email(), "ana@example.com");
  // The key the login answer uses is not the one the user record reads.
  EXPECT_FALSE((*state::CURRENT_USER->lock())->organization_settings.has_value());
  EXPECT_TRUE(state::LOGGED_IN->load());
  EXPECT_TRUE(session::HEARTBEAT_RUNNING.load());
  EXPECT_EQ(*state::TRACKED_DAY->lock(), kDay);
  EXPECT_EQ(console_.out_lines().back(), "🔐 NATIVE: User logged in — daily totals loaded");

  // Without a user the cell is emptied, yet the session starts.
  ASSERT_TRUE(call("set_login_status", R"({"value":true})").ok());
  EXPECT_EQ(current_email(), std::nullopt);
  EXPECT_TRUE(state::LOGGED_IN->load());
}

TEST_F(LoginCommandsTest, AFailedLoadZeroesTheDayAndTheServerTotalStillSeeds) {
  state::DAILY_TOTAL_SECONDS->store(999);
  state::DAILY_BREAK_SECONDS->store(99);
  *state::TRACKED_DAY->lock() = "2023-11-13";
  load_error_ = "database is locked";
  auto answer =
      call("set_login_status",
           fmt::format(R"({{"value":true,"user":{},"todayTotalFromApi":5000}})", kUserJson));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->text, "null");
  EXPECT_EQ(
      console_.err_lines(),
      std::vector<std::string>{"⚠️ Failed to load daily totals on login: database is locked"});
  EXPECT_EQ(state::DAILY_TOTAL_SECONDS->load(), 5000u);
  EXPECT_EQ(state::DAILY_BREAK_SECONDS->load(), 0u);
  EXPECT_EQ(*state::TRACKED_DAY->lock(), "");
  EXPECT_EQ(current_email(), "ana@example.com");
  EXPECT_TRUE(state::LOGGED_IN->load());
}

TEST_F(LoginCommandsTest, RefusedArgumentsChangeNothing) {
  const char* refused[] = {
      R"({})",
      R"({"value":"yes"})",
      R"({"value":true,"todayTotalFromApi":-1})",
      R"({"value":true,"todayTotalFromApi":12.5})",
      R"({"value":false,"user":5})",
  };
  for (const char* args : refused) {
    SCOPED_TRACE(args);
    auto answer = call("set_login_status", args);
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().starts_with("invalid args `")) << answer.error();
    EXPECT_NE(answer.error().find("for command `set_login_status`"), std::string::npos);
  }
  EXPECT_EQ(loads_.load(), 0);
  EXPECT_FALSE(state::LOGGED_IN->load());
  EXPECT_FALSE(session::HEARTBEAT_RUNNING.load());
}

TEST_F(LoginCommandsTest, LoggedOutEmptiesTheUserAndZeroesTheCounters) {
  ASSERT_TRUE(call("set_login_status",
                   fmt::format(R"({{"value":true,"user":{},"todayTotalFromApi":5000}})", kUserJson))
                  .ok());
  state::TRACKING_REPORTED.store(true);
  auto answer =
      call("set_login_status",
           fmt::format(R"({{"value":false,"user":{},"todayTotalFromApi":9}})", kUserJson));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->text, "null");
  EXPECT_EQ(current_email(), std::nullopt);
  EXPECT_FALSE(state::LOGGED_IN->load());
  EXPECT_EQ(state::DAILY_TOTAL_SECONDS->load(), 0u);
  EXPECT_EQ(state::DAILY_BREAK_SECONDS->load(), 0u);
  EXPECT_EQ(*state::TRACKED_DAY->lock(), "");
  EXPECT_EQ(loads_.load(), 1);
  // Neither the heartbeat nor the page's tracking report is touched.
  EXPECT_TRUE(session::HEARTBEAT_RUNNING.load());
  EXPECT_TRUE(state::TRACKING_REPORTED.load());
  EXPECT_EQ(console_.out_lines().back(), "🔓 NATIVE: User logged out — daily counters zeroed");
}

TEST_F(LoginCommandsTest, LogoutTellsTheServiceBeforeTheTokensGo) {
  ASSERT_TRUE(
      call("set_login_status", fmt::format(R"({{"value":true,"user":{}}})", kUserJson)).ok());
  state::TRACKING_REPORTED.store(true);
  store_tokens();
  std::atomic<bool> tokens_at_notice{false};
  service_.on("POST", kLogoutPath, [&](const testing::RecordedRequest&) {
    tokens_at_notice = has_offline_tokens();
    return Reply{.status = 500, .body = "down"};
  });

  EXPECT_EQ(text_of(call("logout_desktop")), "Logged out successfully");
  auto notices = service_.requests_to(kLogoutPath);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(tokens_at_notice.load());
  EXPECT_EQ(notices[0].header("Authorization"),
            "Bearer " + testing::jwt_expiring_at(kNow + 3600, "ana@example.com"));
  EXPECT_EQ(notices[0].body,
            fmt::format(R"({{"deviceId":"{}"}})", store_.stored("Vantrell", "device_id").value()));
  EXPECT_FALSE(has_offline_tokens());
  EXPECT_FALSE(store_.stored("Vantrell", "offline_token_expiry").has_value());
  EXPECT_EQ(state::DAILY_TOTAL_SECONDS->load(), 0u);
  EXPECT_EQ(*state::TRACKED_DAY->lock(), "");
  EXPECT_FALSE(state::TRACKING_REPORTED.load());
  EXPECT_FALSE(session::HEARTBEAT_RUNNING.load());
  // Only the logged-out status clears these.
  EXPECT_TRUE(state::LOGGED_IN->load());
  EXPECT_EQ(current_email(), "ana@example.com");

  // Nothing stored: nothing is sent, and the answer is the same.
  EXPECT_EQ(text_of(call("logout_desktop")), "Logged out successfully");
  EXPECT_EQ(service_.requests_to(kLogoutPath).size(), 1u);

  // The service unreachable: the tokens still go.
  store_tokens();
  env_.set("API_BASE_URL", testing::closed_url());
  EXPECT_EQ(text_of(call("logout_desktop")), "Logged out successfully");
  EXPECT_FALSE(has_offline_tokens());
}

// A locked keyring: the tokens can be neither read nor deleted, and the logout says so.
TEST_F(LoginCommandsTest, LogoutFailsWhenTheTokensCannotBeDeleted) {
  store_tokens();
  store_.fail(platform::FakeCredentialStore::Operation::Read, platform::CredentialError::locked());
  store_.fail(platform::FakeCredentialStore::Operation::Remove,
              platform::CredentialError::locked());
  auto answer = call("logout_desktop");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "Some tokens could not be cleared: access_token: Platform secure storage failure: the "
            "keyring is locked, refresh_token: Platform secure storage failure: the keyring is "
            "locked, token_expiry: Platform secure storage failure: the keyring is locked");
  EXPECT_FALSE(console_.contains("✅ Logout successful"));
  EXPECT_TRUE(has_offline_tokens());
  EXPECT_TRUE(service_.requests_to(kLogoutPath).empty());
  // The session's counters are gone all the same.
  EXPECT_EQ(state::DAILY_TOTAL_SECONDS->load(), 0u);
  EXPECT_FALSE(session::HEARTBEAT_RUNNING.load());

  // Unlocked again, the same logout goes through.
  store_.clear_failures();
  EXPECT_EQ(text_of(call("logout_desktop")), "Logged out successfully");
  EXPECT_FALSE(has_offline_tokens());
}

TEST_F(LoginCommandsTest, SignInCommandsAnswerThroughTheDispatcher) {
  auto missing = call("login_desktop_offline", R"({"email":"ana@example.com"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `password` for command `login_desktop_offline`: command "
            "login_desktop_offline missing required key password");

  // The service is unhealthy and nothing is cached: the offline failure, wrapped.
  service_.on("GET", "/health", Reply{.status = 503});
  auto offline = call("login_desktop_offline", R"({"email":"ana@example.com","password":"pw"})");
  ASSERT_FALSE(offline.ok());
  EXPECT_EQ(offline.error(),
            "Unable to login. Please check your internet connection and try again. Error: No "
            "cached session found. Please connect to internet to login.");
  auto forced = call("test_force_offline_login", R"({"email":"ana@example.com","password":"pw"})");
  ASSERT_FALSE(forced.ok());
  EXPECT_EQ(forced.error(), "No cached session found. Please connect to internet to login.");

  auto status = call("get_desktop_auth_status");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Not logged in");
  auto refresh = call("refresh_desktop_tokens");
  ASSERT_FALSE(refresh.ok());
  EXPECT_EQ(refresh.error(), "No tokens found");

  // A session with its cached profile: the status answers the login record.
  store_tokens();
  {
    console::Capture quiet;
    storage::CachedUser u;
    u.email = "ana@example.com";
    u.full_name = "Ana";
    ASSERT_TRUE(storage::save_cached_user(u).ok());
  }
  auto live = call("get_desktop_auth_status");
  ASSERT_TRUE(live.ok()) << live.error();
  EXPECT_NE(live->text.find(R"("mode":"online")"), std::string::npos) << live->text;
  EXPECT_NE(live->text.find(R"("refresh_token":null,"expires_in":3600,)"), std::string::npos)
      << live->text;

  service_.on("POST", "/api/v1/auth/refresh", Reply{.body = R"({"accessToken":"upload"})"});
  EXPECT_EQ(text_of(call("refresh_token_if_needed")), "Token refreshed successfully");
  EXPECT_EQ(store_.stored("Vantrell", "access_token"), "upload");
}

}  // namespace
}  // namespace vl::commands
