#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "commands/mod.h"
#include "commands/table.h"
#include "fake_app_handle.h"
#include "json/value.h"
#include "no_app.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "rt/runtime.h"
#include "testing/jwt.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;
using platform::CredentialError;
using Op = platform::FakeCredentialStore::Operation;

constexpr const char* kNotFound = "No matching entry found in secure storage";

// The token commands of the application's table, dispatched as the page calls them, over an
// in-memory credential store, environment and clock.
class TokenCommandsTest : public ::testing::Test {
 protected:
  TokenCommandsTest()
      : runtime_("token-commands", 2), dispatcher_(app_command_table(), managed_, app_, runtime_) {}

  Answer call(std::string command, std::string_view args = "{}") {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    Payload payload;
    payload.args = *json::parse(args);
    Invocation invocation{
        .command = std::move(command),
        .payload = std::move(payload),
        .window = "main",
        .reply = Reply([&answered](Answer a) { answered.set_value(std::move(a)); })};
    if (!dispatcher_.invoke_handler(invocation)) return Err{"no such command"};
    if (future.wait_for(20s) != std::future_status::ready) return Err{"no answer"};
    return future.get();
  }

  // The text of a successful answer (a JSON string), or a note of the failure.
  static std::string text_of(const Answer& answer) {
    if (!answer) return "failed: " + answer.error();
    auto value = json::parse(answer->text);
    if (!value || value->type() != json::Value::Type::String) return "not a text: " + answer->text;
    return value->as_string();
  }

  std::optional<std::string> legacy_entry() const {
    return store_.stored("Vantrell", "access_token");
  }
  std::int64_t now() const { return clock_.now().seconds; }

  platform::FakeCredentialStore store_;
  platform::FakeEnv env_;
  platform::FakeClock clock_;
  console::Capture console_;
  rt::Runtime runtime_;
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_;
};

TEST_F(TokenCommandsTest, SetAndClearTheLegacyEntry) {
  const std::string token = testing::jwt_expiring_at(now() + 60);
  EXPECT_EQ(text_of(call("set_access_token", R"({"accessToken":")" + token + R"("})")),
            "Access token set successfully");
  EXPECT_EQ(legacy_entry(), token);

  EXPECT_EQ(text_of(call("clear_access_token")), "Access token cleared successfully");
  EXPECT_FALSE(legacy_entry());

  auto again = call("clear_access_token");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), kNotFound);
}

TEST_F(TokenCommandsTest, SetStoresAnyTextAndTheLookupPassesOverAShapelessOne) {
  EXPECT_EQ(text_of(call("set_access_token", R"({"accessToken":"not-a-jwt ✓"})")),
            "Access token set successfully");
  EXPECT_EQ(legacy_entry(), "not-a-jwt ✓");
  std::string report = text_of(call("debug_token_status"));
  EXPECT_TRUE(report.ends_with(
      "\n❌ Main get_access_token() failed: Valid JWT access token not found. Please log in again."))
      << report;
}

TEST_F(TokenCommandsTest, SetAndClearFailures) {
  auto missing = call("set_access_token", R"({"token":"x"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(
      missing.error().starts_with("invalid args `accessToken` for command `set_access_token`"))
      << missing.error();
  auto mistyped = call("set_access_token", R"({"accessToken":42})");
  ASSERT_FALSE(mistyped.ok());
  EXPECT_EQ(store_.size(), 0u);

  auto oversized = call("set_access_token", R"({"accessToken":")" + std::string(1281, 'a') + "\"}");
  ASSERT_FALSE(oversized.ok());
  EXPECT_EQ(oversized.error(), "Attribute 'password' is longer than platform limit of 2560 chars");

  store_.put_raw("Vantrell", "access_token", "old");
  store_.fail(Op::Write, CredentialError::failure("Windows error code 5"));
  store_.fail(Op::Remove, CredentialError::no_access("Windows ERROR_NO_SUCH_LOGON_SESSION"));
  auto refused = call("set_access_token", R"({"accessToken":"new"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Platform secure storage failure: Windows error code 5");
  auto not_cleared = call("clear_access_token");
  ASSERT_FALSE(not_cleared.ok());
  EXPECT_EQ(not_cleared.error(),
            "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION");
  EXPECT_EQ(legacy_entry(), "old");
}

// The report for the legacy entry's token, the environment and the lookup; it never holds a
// token's characters.
TEST_F(TokenCommandsTest, DebugTokenStatusReport) {
  const std::string fresh = testing::jwt_expiring_at(now() + 100);
  const std::string stale = testing::jwt_expiring_at(now() - 50);
  const std::string at_now = testing::jwt_expiring_at(now());
  const std::string oldest = testing::jwt_expiring_at(INT64_MIN);
  const std::string padded = "h." + testing::base64url(R"({"exp":1900000000,"a":12})") + "==.s";
  const std::string env_token = "a.b.c";
  struct Case {
    const char* name;
    std::optional<std::string> legacy;
    std::optional<std::string> env;
    std::string report;
  };
  const Case cases[] = {
      {"valid token, no environment", fresh, std::nullopt,
       fmt::format("✅ Keyring token found (length: {})\n"
                   "✅ Token is valid (expires in 100 seconds)\n"
                   "❌ No environment token\n"
                   "\n✅ Main get_access_token() successful",
                   fresh.size())},
      {"expired token, environment token", stale, env_token,
       fmt::format("✅ Keyring token found (length: {})\n"
                   "⚠️  Token is EXPIRED (expired 50 seconds ago)\n"
                   "✅ Environment token found (length: 5)\n"
                   "\n✅ Main get_access_token() successful",
                   stale.size())},
      {"token of two parts", std::string("header.payload"), std::nullopt,
       "✅ Keyring token found (length: 14)\n"
       "❌ No environment token\n"
       "\n❌ Main get_access_token() failed: Valid JWT access token not found. Please log in "
       "again."},
      {"expiry exactly now: valid here, passed over by the lookup", at_now, std::nullopt,
       fmt::format("✅ Keyring token found (length: {})\n"
                   "✅ Token is valid (expires in 0 seconds)\n"
                   "❌ No environment token\n"
                   "\n❌ Main get_access_token() failed: Valid JWT access token not found. "
                   "Please log in again.",
                   at_now.size())},
      {"padded payload has no expiry line", padded, std::nullopt,
       fmt::format("✅ Keyring token found (length: {})\n"
                   "❌ No environment token\n"
                   "\n✅ Main get_access_token() successful",
                   padded.size())},
      {"the earliest expiry", oldest, std::nullopt,
       fmt::format("✅ Keyring token found (length: {})\n"
                   "⚠️  Token is EXPIRED (expired 9223372038554775808 seconds ago)\n"
                   "❌ No environment token\n"
                   "\n❌ Main get_access_token() failed: Valid JWT access token not found. "
                   "Please log in again.",
                   oldest.size())},
      {"nothing stored", std::nullopt, env_token,
       "❌ Keyring token error: Access token not found in legacy storage\n"
       "✅ Environment token found (length: 5)\n"
       "\n✅ Main get_access_token() successful"},
  };
  ASSERT_EQ(now(), 1'700'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeCredentialStore store;
    platform::FakeEnv env;
    if (c.legacy) store.put_raw("Vantrell", "access_token", *c.legacy);
    if (c.env) env.set("ACCESS_TOKEN", *c.env);
    std::string report = text_of(call("debug_token_status"));
    EXPECT_EQ(report, c.report);
    if (c.legacy && c.legacy->size() > 5) {
      EXPECT_EQ(report.find(c.legacy->substr(0, 5)), std::string::npos);
    }
  }
}

TEST_F(TokenCommandsTest, TestTokenCommandsRoundTrip) {
  EXPECT_EQ(text_of(call("test_save_tokens")), "✅ Test tokens saved to Secret Service!");
  EXPECT_EQ(store_.stored("Vantrell", "offline_token_expiry"),
            fmt::format(R"({{"access_token_expiry":{},"refresh_token_expiry":{}}})", now() + 604800,
                        now() + 2592000));
  auto access = store_.stored("Vantrell", "offline_access_token");
  auto refresh = store_.stored("Vantrell", "offline_refresh_token");
  ASSERT_TRUE(access && refresh);
  EXPECT_EQ(access->size(), 21u);
  EXPECT_EQ(refresh->size(), 22u);
  EXPECT_EQ(std::count(access->begin(), access->end(), '.'), 0);

  // The answer shows the lengths where the tokens' first characters would be.
  auto loaded = call("test_load_tokens");
  EXPECT_EQ(text_of(loaded), "✅ Tokens loaded!\nAccess: [21 chars]...\nRefresh: [22 chars]...");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->text.find(access->substr(0, 4)), std::string::npos);

  EXPECT_EQ(text_of(call("test_clear_tokens")), "✅ All tokens cleared from Secret Service!");
  EXPECT_EQ(store_.size(), 0u);
  auto after_clear = call("test_load_tokens");
  ASSERT_FALSE(after_clear.ok());
  EXPECT_EQ(after_clear.error(), "❌ No tokens found in storage");
  EXPECT_TRUE(console_.contains("🔍 Has all tokens: false"));
}

TEST_F(TokenCommandsTest, TestTokenCommandFailures) {
  store_.put_raw("Vantrell", "offline_access_token", "a");
  store_.put_raw("Vantrell", "offline_refresh_token", "r");
  store_.put_raw("Vantrell", "offline_token_expiry", R"({"access_token_expiry":1.5})");
  auto invalid = call("test_load_tokens");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error(), "Invalid access token expiry");

  // Clearing what is not there is no failure.
  EXPECT_TRUE(call("test_clear_tokens").ok());
  EXPECT_TRUE(call("test_clear_tokens").ok());

  store_.fail(Op::Write, CredentialError::failure("Windows error code 5"));
  auto unsaved = call("test_save_tokens");
  ASSERT_FALSE(unsaved.ok());
  EXPECT_EQ(unsaved.error(),
            "Failed to save access token: Platform secure storage failure: Windows error code 5");

  store_.put_raw("Vantrell", "offline_access_token", "a");
  store_.fail(Op::Remove, CredentialError::failure("Windows error code 5"));
  auto uncleared = call("test_clear_tokens");
  ASSERT_FALSE(uncleared.ok());
  EXPECT_TRUE(uncleared.error().starts_with(
      "Some tokens could not be cleared: access_token: Platform secure storage failure"))
      << uncleared.error();
  EXPECT_TRUE(store_.stored("Vantrell", "offline_access_token"));
}

}  // namespace
}  // namespace vl::commands
