#include "auth/offline/login.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auth/offline/refresh.h"
#include "auth/offline/token_store.h"
#include "base/version.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/task.h"
#include "storage/password.h"
#include "storage/user_cache.h"
#include "sync/service.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"
#include "testing/temp_dir.h"

namespace vl::auth::offline {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

constexpr std::int64_t kNow = 1'700'000'000;
// A bcrypt hash of "U*U" at a low cost, so that checking it is quick.
constexpr std::string_view kPassword = "U*U";
constexpr std::string_view kHash = "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";
constexpr std::string_view kNoRow =
    "no rows returned by a query that expected to return at least one row";

bool has_line(const console::Capture& capture, std::string_view line) {
  for (const auto& l : capture.lines())
    if (l.text == line) return true;
  return false;
}

// The program's folders in a temporary folder, an in-memory credential store, a clock that
// moves only when told, and the service, the IP-echo service and the public endpoint all on
// one local fake.
class SignInTest : public ::testing::Test {
 protected:
  SignInTest() {
    settings_.default_api_base_url = testing::closed_url();
    settings_.development_api_base_url = testing::closed_url();
    settings_.ip_echo_url = service_.url("/ip");
    settings_.public_probe_endpoints = {service_.url("/probe")};
    settings_.health_timeout = 5s;
    settings_.public_probe_timeout = 2s;
    service_.on("GET", "/health", Reply{.status = 200});
    service_.on("HEAD", "/probe", Reply{.status = 200});
    service_.on("GET", "/ip", Reply{.body = "203.0.113.7"});
  }

  void forget_tokens() {
    for (auto name : {kAccessTokenEntry, kRefreshTokenEntry, kTokenExpiryEntry})
      (void)platform::credential_store().remove(kTokenService, name);
  }

  void go_offline() { settings_.public_probe_endpoints = {testing::closed_url()}; }

  void store_tokens(std::string access, std::int64_t access_expiry,
                    std::int64_t refresh_expiry = kNow + 30 * 86'400) {
    console::Capture quiet;
    ASSERT_TRUE(save_offline_tokens({.access_token = std::move(access),
                                     .refresh_token = "stored-refresh",
                                     .access_token_expiry = access_expiry,
                                     .refresh_token_expiry = refresh_expiry})
                    .ok());
  }

  void cache_user(std::string email, std::optional<std::string> hash = std::string(kHash)) {
    console::Capture quiet;
    storage::CachedUser u;
    u.email = std::move(email);
    u.user_id = 41;
    u.employee_id = 7;
    u.full_name = "Ana Ünal";
    u.access_level = "admin";
    u.organisation = "Örnek";
    u.organisation_id = 9;
    u.organisation_settings = json::Value::Object{{"trackingType", "auto"}};
    u.cached_at = kNow - 100;
    u.last_online_login = kNow - 100;
    u.password_hash = std::move(hash);
    ASSERT_TRUE(storage::save_cached_user(u).ok());
  }

  // A session that an offline login of ana@example.com with kPassword accepts.
  void offline_ready(std::int64_t access_expiry = kNow + 36 * 3600) {
    cache_user("ana@example.com");
    store_tokens(testing::jwt_expiring_at(access_expiry, "ana@example.com"), access_expiry);
  }

  std::optional<std::string> entry(std::string_view name) const {
    return store_.stored("Vantrell", std::string(name));
  }
  bool no_offline_entries() const {
    return !entry(kAccessTokenEntry) && !entry(kRefreshTokenEntry) && !entry(kTokenExpiryEntry);
  }
  std::optional<storage::CachedUser> cached(std::string_view email) {
    console::Capture quiet;
    auto row = storage::load_cached_user(email);
    if (!row) return std::nullopt;
    return *row;
  }

  static std::string answer_json(const LoginResult& r) {
    return commands_answers::serialize_login_result(r);
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "exe", dir_ / "appdata", dir_ / "tmp"};
  platform::FakeClock clock_{{kNow, 0}};
  platform::FakeCredentialStore store_;
  testing::FakeService service_;
  platform::FakeEnv env_{{{"API_BASE_URL", service_.url()}, {"COMPUTERNAME", "desk-7"}}};
  network::NetworkSettings settings_;
  console::Capture console_;
};

// ---- online login ----------------------------------------------------------------------

std::string login_answer(std::string_view user_json, std::string_view expires_in = "3600") {
  std::string out = fmt::format(R"({{"accessToken":"{}","refreshToken":"new-refresh",)"
                                R"("tokenExpiry":{{"accessToken":{},"refreshToken":{}}})",
                                testing::jwt_expiring_at(kNow + 3600, "Ana@Example.com"),
                                kNow + 3600, kNow + 86'400);
  if (!expires_in.empty()) out += fmt::format(R"(,"expiresIn":{})", expires_in);
  if (!user_json.empty()) out += fmt::format(R"(,"user":{})", user_json);
  return out + "}";
}

constexpr std::string_view kServerUser =
    R"({"userId":41,"employeeId":"7","fullName":"Ana Ünal","email":"Ana@Example.com",)"
    R"("userTimezone":"Europe/Istanbul","accessLevel":"admin","organisation":"Örnek",)"
    R"("organisationId":9,"organisationSettings":{"b":1,"a":[true]},"videoRecordingSettings":false})";

TEST_F(SignInTest, OnlineLoginSendsItsBodyAndKeepsWhatOfflineLoginsNeed) {
  service_.on("POST", "/api/v1/auth/login/desktop",
              Reply{.body = login_answer(kServerUser), .content_type = "application/json"});
  service_.on("GET", std::string(kTodayTotalsPath), Reply{.body = R"({"totalSeconds":5400})"});

  auto result = login_desktop_offline("ana@example.com", "s3cret ✓", false, settings_);
  ASSERT_TRUE(result.ok()) << result.error();

  auto logins = service_.requests_to("/api/v1/auth/login/desktop");
  ASSERT_EQ(logins.size(), 1u);
  const std::string device_id = entry("device_id").value_or("missing");
  EXPECT_EQ(logins[0].body,
            fmt::format(R"j({{"deviceId":"{}","deviceName":"desk-7 (Linux)",)j"
                        R"("email":"ana@example.com","forceLogin":false,"password":"s3cret ✓",)"
                        R"("publicIp":"203.0.113.7"}})",
                        device_id));
  EXPECT_EQ(logins[0].header("Content-Type"), "application/json");
  EXPECT_EQ(logins[0].header("User-Agent"), fmt::format("Vantrell-Desktop/{}", base::kAppVersion));
  EXPECT_EQ(logins[0].header("Authorization"), std::nullopt);

  const std::string access = testing::jwt_expiring_at(kNow + 3600, "Ana@Example.com");
  auto totals = service_.requests_to(std::string(kTodayTotalsPath));
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].header("Authorization"), "Bearer " + access);

  EXPECT_EQ(entry(kAccessTokenEntry), access);
  EXPECT_EQ(entry(kRefreshTokenEntry), "new-refresh");
  EXPECT_EQ(entry(kTokenExpiryEntry),
            fmt::format(R"({{"access_token_expiry":{},"refresh_token_expiry":{}}})", kNow + 3600,
                        kNow + 86'400));

  // Cached under the server's form of the address, with a hash of the typed password.
  EXPECT_EQ(cached("ana@example.com"), std::nullopt);
  auto row = cached("Ana@Example.com");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->full_name, "Ana Ünal");
  EXPECT_EQ(row->employee_id, 0);  // a text is no integer
  EXPECT_EQ(row->cached_at, kNow);
  EXPECT_EQ(row->last_online_login, kNow);
  ASSERT_TRUE(row->password_hash.has_value());
  EXPECT_TRUE(row->password_hash->starts_with("$2b$12$"));
  EXPECT_EQ(storage::verify_password("s3cret ✓", *row->password_hash).value_or(false), true);

  // The refresh token stays in the store: the answer writes null in its place.
  EXPECT_EQ(answer_json(*result),
            R"({"success":true,"mode":"online","user":{"userId":41,"employeeId":0,)"
            R"("fullName":"Ana Ünal","email":"Ana@Example.com","userTimezone":"Europe/Istanbul",)"
            R"("accessLevel":"admin","organisation":"Örnek","organisationId":9,)"
            R"("organisationSettings":{"a":[true],"b":1},"videoRecordingSettings":false},)"
            R"("access_token":")" +
                access +
                R"(","refresh_token":null,"expires_in":3600,"message":"Login successful",)"
                R"("today_total_seconds":5400})");
  for (const auto& line : console_.lines()) {
    EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(access), std::string::npos) << line.text;
  }
}

TEST_F(SignInTest, OnlineLoginDefaultsAndWhatNeverFailsIt) {
  // The IP-echo service and the totals fail; the answer lacks members that have defaults.
  settings_.ip_echo_url = testing::closed_url();
  service_.on("GET", std::string(kTodayTotalsPath), Reply{.status = 500});
  struct Case {
    std::string_view expires_in;
    std::int64_t expected;
  };
  for (const Case& c : {Case{"", 604'800}, Case{"3600.5", 604'800}, Case{"-5", -5},
                        Case{"9223372036854775808", 604'800}}) {
    SCOPED_TRACE(c.expires_in);
    service_.on("POST", "/api/v1/auth/login/desktop",
                Reply{.body = login_answer("", c.expires_in)});
    service_.clear_requests();
    auto result = online_login("typed@example.com", "pw", true, settings_);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->expires_in, c.expected);
    EXPECT_EQ(result->today_total_seconds, std::nullopt);
    state::UserInfo defaults;
    defaults.full_name = "User";
    defaults.email = "typed@example.com";
    defaults.access_level = "user";
    defaults.organisation = "N/A";
    EXPECT_EQ(result->user, defaults);
    auto logins = service_.requests_to("/api/v1/auth/login/desktop");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].body.find(R"("forceLogin":true,)"), std::string::npos);
    EXPECT_NE(logins[0].body.find(R"("publicIp":"unknown")"), std::string::npos);
  }
  EXPECT_TRUE(has_line(console_, "⚠️ Could not resolve public IP, proceeding without it"));
  EXPECT_TRUE(has_line(console_, "🌐 Public IP resolved: unknown"));
}

TEST_F(SignInTest, RefusedOrIncompleteLoginsStoreNothing) {
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  const std::string access = testing::jwt_expiring_at(kNow + 3600);
  const Case cases[] = {
      {409, R"({"activeSession":{"deviceName":"Office PC","isTracking":true}})",
       "ACTIVE_SESSION:Office PC|recently|true"},
      {409, "", "ACTIVE_SESSION:another device|recently|false"},
      {409, R"({"activeSession":{"deviceName":5,"lastSeenLabel":"2 min ago","isTracking":1}})",
       "ACTIVE_SESSION:another device|2 min ago|false"},
      {401, "Invalid credentials", "Login failed (401 Unauthorized): Invalid credentials"},
      {599, "", "Login failed (599 <unknown status code>): "},
      {200, R"({"accessToken":")" + access + R"(","refreshToken":"r","user":{}})",
       "Missing accessToken expiry"},
      {200,
       R"({"accessToken":")" + access +
           R"(","refreshToken":"r","tokenExpiry":{"accessToken":1,"refreshToken":1.5}})",
       "Missing refreshToken expiry"},
      {200, R"({"accessToken":")" + access + R"(","tokenExpiry":{}})",
       "Missing refreshToken in response"},
      {200, R"({"accessToken":7})", "Missing accessToken in response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    service_.on("POST", "/api/v1/auth/login/desktop", Reply{.status = c.status, .body = c.body});
    auto result = login_desktop_offline("ana@example.com", "pw", false, settings_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(no_offline_entries());
    EXPECT_EQ(cached("ana@example.com"), std::nullopt);
  }
  service_.on("POST", "/api/v1/auth/login/desktop", Reply{.body = "{not json"});
  auto result = online_login("ana@example.com", "pw", false, settings_);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Failed to parse response: ")) << result.error();
  EXPECT_TRUE(service_.requests_to(std::string(kTodayTotalsPath)).empty());
}

TEST_F(SignInTest, FailedOnlineLoginIsNotRetriedOffline) {
  offline_ready();
  service_.on("POST", "/api/v1/auth/login/desktop", Reply{.status = 401, .body = "Wrong password"});
  auto result = login_desktop_offline("ana@example.com", std::string(kPassword), false, settings_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Login failed (401 Unauthorized): Wrong password");
  EXPECT_TRUE(
      has_line(console_, "❌ Online login failed: Login failed (401 Unauthorized): Wrong password"));
  EXPECT_FALSE(has_line(console_, "📴 Attempting offline login for: ana@example.com"));
}

TEST_F(SignInTest, UnhealthyServiceLeadsToTheOfflineLogin) {
  offline_ready();
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"503", [&] { env_.set("API_BASE_URL", service_.url()); }},
      {"no answer", [&] { env_.set("API_BASE_URL", testing::closed_url()); }},
  };
  service_.on("GET", "/health", Reply{.status = 503});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    auto ok = login_desktop_offline("ana@example.com", std::string(kPassword), false, settings_);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->mode, "offline");
    auto wrong = login_desktop_offline("ana@example.com", "nope", true, settings_);
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error(),
              "Unable to login. Please check your internet connection and try again. Error: "
              "Incorrect password.");
  }
  EXPECT_TRUE(has_line(console_, "📴 Offline mode - API not reachable, trying cached credentials"));
  EXPECT_TRUE(service_.requests_to("/api/v1/auth/login/desktop").empty());
}

// ---- offline login -----------------------------------------------------------------------

TEST_F(SignInTest, OfflineLoginChecksInOrder) {
  const std::string kRefreshNeeded =
      "Your offline session needs to be refreshed. Please connect to the internet and log in "
      "once to continue.";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string email;
    std::string password;
    std::string error;
  };
  const std::string a_token = testing::jwt_expiring_at(kNow + 3600, "ana@example.com");
  const Case cases[] = {
      {"a cached profile but no tokens", [&] { cache_user("ana@example.com"); }, "ana@example.com",
       "U*U", std::string(kNoCachedSession)},
      {"the typed address in other letter case", [&] { offline_ready(); }, "Ana@example.com", "U*U",
       "No cached profile found for Ana@example.com. Please connect to internet to login."},
      {"a profile without a hash (and a wrong password)",
       [&] {
         offline_ready();
         cache_user("ana@example.com", std::nullopt);
       },
       "ana@example.com", "wrong", kRefreshNeeded},
      {"a wrong password of a session that has expired", [&] { offline_ready(kNow - 1); },
       "ana@example.com", "U*U!", "Incorrect password."},
      {"user A's tokens, user B's login",
       [&] {
         offline_ready();
         cache_user("bo@example.com");
       },
       "bo@example.com", "U*U", std::string(kNoCachedSession)},
      {"a token without an address",
       [&] {
         cache_user("ana@example.com");
         store_tokens(testing::make_jwt(R"({"exp":1800000000})"), kNow + 3600);
       },
       "ana@example.com", "U*U", std::string(kNoCachedSession)},
      {"an access token that expires this second (the refresh token lives)",
       [&] { offline_ready(kNow); }, "ana@example.com", "U*U",
       "Session expired. Please connect to internet to refresh your session."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget_tokens();
    {
      console::Capture quiet;
      ASSERT_TRUE(storage::clear_cached_user("ana@example.com").ok());
      ASSERT_TRUE(storage::clear_cached_user("bo@example.com").ok());
    }
    c.arrange();
    console_.clear();
    auto result = offline_login(c.email, c.password);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_TRUE(has_line(console_, "⚠️ Access token expired"));

  // A hash that is no bcrypt text.
  forget_tokens();
  offline_ready();
  cache_user("ana@example.com", "plain text");
  auto unusable = offline_login("ana@example.com", "U*U");
  ASSERT_FALSE(unusable.ok());
  EXPECT_TRUE(unusable.error().starts_with("Password verification error: ")) << unusable.error();
}

TEST_F(SignInTest, OfflineLoginAnswersTheCachedUserAndTheDaysLeft) {
  offline_ready(kNow + 36 * 3600);
  auto result = offline_login("ana@example.com", std::string(kPassword));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->mode, "offline");
  EXPECT_EQ(result->expires_in, 129'600);
  EXPECT_EQ(result->message, "Logged in offline. Session valid for 1 days.");
  EXPECT_EQ(result->access_token, testing::jwt_expiring_at(kNow + 36 * 3600, "ana@example.com"));
  EXPECT_EQ(result->refresh_token, std::nullopt);
  EXPECT_EQ(result->today_total_seconds, std::nullopt);
  EXPECT_EQ(result->user.full_name, "Ana Ünal");
  EXPECT_EQ(result->user.organisation_settings, (json::Value::Object{{"trackingType", "auto"}}));
  EXPECT_TRUE(has_line(console_, "✅ Offline password verified for: ana@example.com"));
  EXPECT_TRUE(has_line(console_, "✅ Loaded user from cache: Ana Ünal"));
  // Nothing of this is written, nor is the network asked.
  EXPECT_EQ(cached("ana@example.com")->last_online_login, kNow - 100);
  EXPECT_TRUE(service_.requests().empty());

  clock_.set({kNow + 16 * 3600, 0});  // 20 hours left
  result = offline_login("ana@example.com", std::string(kPassword));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->message, "Logged in offline. Session valid for 0 days.");
}

// ---- authentication status ------------------------------------------------------------------

TEST_F(SignInTest, StatusNamesTheSessionAndItsMode) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<std::string> error;  // none: success
  };
  const Case cases[] = {
      {"nothing stored", [] {}, "Not logged in"},
      {"tokens behind a locked keyring",
       [&] {
         cache_user("ana@example.com");
         store_tokens(testing::jwt_expiring_at(kNow + 10), kNow + 10);
         store_.fail(platform::FakeCredentialStore::Operation::Read,
                     platform::CredentialError::locked());
       },
       "Failed to load tokens: Failed to load access token: Platform secure storage failure: "
       "the keyring is locked (offline_access_token)"},
      {"both tokens expired",
       [&] {
         cache_user("ana@example.com");
         store_tokens(testing::jwt_expiring_at(kNow + 1), kNow, kNow);
       },
       "Session expired"},
      {"no address in the token",
       [&] {
         cache_user("ana@example.com");
         store_tokens(testing::make_jwt(R"({"exp":1})"), kNow + 10);
       },
       "Email not found in token"},
      {"no cached row", [&] { store_tokens(testing::jwt_expiring_at(kNow + 10), kNow + 10); },
       fmt::format("Failed to load user: {}", kNoRow)},
      {"an expired access token with a live refresh token",
       [&] {
         cache_user("ana@example.com");
         store_tokens(testing::jwt_expiring_at(kNow - 50), kNow - 50);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.clear_failures();
    forget_tokens();
    {
      console::Capture quiet;
      ASSERT_TRUE(storage::clear_cached_user("ana@example.com").ok());
    }
    c.arrange();
    auto result = check_auth_status(settings_);
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result->expires_in, -50);
      EXPECT_EQ(result->message, std::nullopt);
      EXPECT_EQ(result->user.email, "ana@example.com");
    }
  }

  // The mode follows the public endpoints, not the service.
  service_.on("GET", "/health", Reply{.status = 503});
  auto online = check_auth_status(settings_);
  ASSERT_TRUE(online.ok()) << online.error();
  EXPECT_EQ(online->mode, "online");
  go_offline();
  auto offline = check_auth_status(settings_);
  ASSERT_TRUE(offline.ok()) << offline.error();
  EXPECT_EQ(offline->mode, "offline");
  EXPECT_TRUE(service_.requests_to("/health").empty());
}

// ---- refresh of the desktop token pair --------------------------------------------------------

constexpr std::string_view kDesktopRefresh = "/api/v1/auth/refresh/desktop";

TEST_F(SignInTest, DesktopRefreshAsksTheServiceOnlyForAnExpiredToken) {
  // Nothing stored: no probe, no request.
  auto none = refresh_desktop_tokens(settings_);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No tokens found");
  EXPECT_TRUE(service_.requests().empty());

  // Still valid: the status, without a refresh.
  offline_ready(kNow + 1);
  auto valid = refresh_desktop_tokens(settings_);
  ASSERT_TRUE(valid.ok()) << valid.error();
  EXPECT_EQ(valid->expires_in, 1);
  EXPECT_TRUE(has_line(console_, "ℹ️ Token still valid, no refresh needed"));
  EXPECT_TRUE(service_.requests_to(kDesktopRefresh).empty());

  // Expired this second, but the device is offline (the service would answer).
  clock_.set({kNow + 1, 0});
  go_offline();
  auto offline = refresh_desktop_tokens(settings_);
  ASSERT_FALSE(offline.ok());
  EXPECT_EQ(offline.error(), "Cannot refresh tokens while offline");
  EXPECT_TRUE(service_.requests_to(kDesktopRefresh).empty());
}

TEST_F(SignInTest, DesktopRefreshStoresTheNewPairAndMovesTheLastLogin) {
  offline_ready(kNow);
  const std::string fresh = testing::jwt_expiring_at(kNow + 7200, "ana@example.com");
  service_.on("POST", std::string(kDesktopRefresh),
              Reply{.body = fmt::format(R"({{"accessToken":"{}","refreshToken":"fresh-refresh",)"
                                        R"("tokenExpiry":{{"accessToken":{},"refreshToken":-3}},)"
                                        R"("ignored":true}})",
                                        fresh, kNow + 7200)});
  auto result = refresh_desktop_tokens(settings_);
  ASSERT_TRUE(result.ok()) << result.error();

  auto sent = service_.requests_to(kDesktopRefresh);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"refreshToken":"stored-refresh"})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);

  EXPECT_EQ(entry(kAccessTokenEntry), fresh);
  EXPECT_EQ(entry(kRefreshTokenEntry), "fresh-refresh");
  EXPECT_EQ(entry(kTokenExpiryEntry),
            fmt::format(R"({{"access_token_expiry":{},"refresh_token_expiry":-3}})", kNow + 7200));
  EXPECT_EQ(cached("ana@example.com")->last_online_login, kNow);
  EXPECT_EQ(result->access_token, fresh);
  EXPECT_EQ(result->expires_in, 7200);
  EXPECT_EQ(result->mode, "online");
}

TEST_F(SignInTest, DesktopRefreshFailures) {
  struct Case {
    Reply reply;
    std::string error;
    bool stored;  // the new tokens were stored before the failure
  };
  const std::string no_address = testing::make_jwt(R"({"exp":1800000000})");
  const std::string other = testing::jwt_expiring_at(kNow + 60, "nobody@example.com");
  const Case cases[] = {
      {Reply{.status = 401, .body = "Refresh token revoked"},
       "Token refresh failed: Refresh token revoked", false},
      {Reply{.body = R"({"refreshToken":"r"})"}, "Missing accessToken in refresh response", false},
      {Reply{.body = R"({"accessToken":"a"})"}, "Missing refreshToken in refresh response", false},
      {Reply{
           .body =
               R"({"accessToken":"a","refreshToken":"r","tokenExpiry":{"accessToken":1.5,"refreshToken":1}})"},
       "Missing accessToken expiry", false},
      {Reply{.body = R"({"accessToken":"a","refreshToken":"r","tokenExpiry":{"accessToken":1}})"},
       "Missing refreshToken expiry", false},
      {Reply{
           .body = fmt::format(
               R"({{"accessToken":"{}","refreshToken":"r","tokenExpiry":{{"accessToken":{},"refreshToken":{}}}}})",
               no_address, kNow + 60, kNow + 60)},
       "Email not found in token", true},
      // No cached row for that address is no failure; the status then misses the row.
      {Reply{
           .body = fmt::format(
               R"({{"accessToken":"{}","refreshToken":"r","tokenExpiry":{{"accessToken":{},"refreshToken":{}}}}})",
               other, kNow + 60, kNow + 60)},
       fmt::format("Failed to load user: {}", kNoRow), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    forget_tokens();
    offline_ready(kNow - 10);
    const auto before = entry(kAccessTokenEntry);
    service_.on("POST", std::string(kDesktopRefresh), c.reply);
    auto result = refresh_desktop_tokens(settings_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(entry(kAccessTokenEntry) != before, c.stored);
  }
  forget_tokens();
  offline_ready(kNow - 10);
  service_.on("POST", std::string(kDesktopRefresh), Reply{.body = "<html>"});
  auto unparsable = refresh_desktop_tokens(settings_);
  ASSERT_FALSE(unparsable.ok());
  EXPECT_TRUE(unparsable.error().starts_with("Failed to parse refresh response: "))
      << unparsable.error();
}

// ---- refresh of the upload token -------------------------------------------------------------

TEST_F(SignInTest, UploadTokenRefresh) {
  constexpr std::string_view kPath = "/api/v1/auth/refresh";
  service_.on("POST", std::string(kPath), Reply{.body = R"({"accessToken":"upload-token"})"});
  offline_ready();
  const auto offline_access = entry(kAccessTokenEntry);

  // Without API_BASE_URL the development base is asked; no sync service exists here.
  env_.unset("API_BASE_URL");
  settings_.development_api_base_url = service_.url();
  auto done = rt::block_on(refresh_token_if_needed(settings_));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(*done, "Token refreshed successfully");
  auto sent = service_.requests_to(kPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"platform":"desktop"})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(store_.stored("Vantrell", "access_token"), "upload-token");
  EXPECT_EQ(entry(kAccessTokenEntry), offline_access);

  struct Case {
    Reply reply;
    std::string error;
  };
  const Case cases[] = {
      {Reply{.body = "{}"}, "Token refresh failed with status: 200 OK"},
      {Reply{.body = R"({"accessToken":5})"}, "Token refresh failed with status: 200 OK"},
      {Reply{.status = 503, .body = R"({"accessToken":"x"})"},
       "Token refresh failed with status: 503 Service Unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    service_.on("POST", std::string(kPath), c.reply);
    auto failed = rt::block_on(refresh_token_if_needed(settings_));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), c.error);
    EXPECT_EQ(store_.stored("Vantrell", "access_token"), "upload-token");
  }
  service_.on("POST", std::string(kPath), Reply{.body = "nope"});
  auto unparsable = rt::block_on(refresh_token_if_needed(settings_));
  ASSERT_FALSE(unparsable.ok());
  EXPECT_TRUE(unparsable.error().starts_with("Failed to parse response: "));

  settings_.development_api_base_url = testing::closed_url();
  auto unreachable = rt::block_on(refresh_token_if_needed(settings_));
  ASSERT_FALSE(unreachable.ok());
  EXPECT_TRUE(unreachable.error().starts_with("Refresh request failed: "));
}

// With a sync service, a new token empties the service's copy so that it looks the token up
// before its next upload; a failed refresh leaves the copy alone.
TEST_F(SignInTest, UploadTokenRefreshEmptiesTheSyncServiceCopy) {
  auto token = std::make_shared<rt::RwLock<std::optional<std::string>>>();
  auto client = net::Client::create();
  ASSERT_TRUE(client.ok());
  rt::block_on([&]() -> rt::Task<void> {
    auto slot = co_await sync::SYNC_SERVICE->write();
    *slot = sync::SyncService{.config = std::make_shared<rt::RwLock<sync::SyncConfig>>(),
                              .client = *client,
                              .stats = std::make_shared<rt::RwLock<sync::SyncStats>>(),
                              .auth_token = token};
  }());
  auto copy = [&] {
    return rt::block_on(
        [&]() -> rt::Task<std::optional<std::string>> { co_return *co_await token->read(); }());
  };
  auto set_copy = [&](std::string text) {
    rt::block_on([&]() -> rt::Task<void> { *co_await token->write() = text; }());
  };

  constexpr std::string_view kPath = "/api/v1/auth/refresh";
  set_copy("old");
  service_.on("POST", std::string(kPath), Reply{.status = 401});
  EXPECT_FALSE(rt::block_on(refresh_token_if_needed(settings_)).ok());
  EXPECT_EQ(copy(), "old");

  service_.on("POST", std::string(kPath), Reply{.body = R"({"accessToken":"new"})"});
  auto done = rt::block_on(refresh_token_if_needed(settings_));
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(copy(), std::nullopt);
  EXPECT_EQ(store_.stored("Vantrell", "access_token"), "new");

  rt::block_on([]() -> rt::Task<void> { *co_await sync::SYNC_SERVICE->write() = std::nullopt; }());
}

}  // namespace
}  // namespace vl::auth::offline
