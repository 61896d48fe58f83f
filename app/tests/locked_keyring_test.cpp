#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "auth/offline/token_store.h"
#include "device/identity.h"
#include "keyring_commands.h"
#include "testing/jwt.h"
#include "testing/keyring.h"

namespace vl::commands {
namespace {

constexpr std::string_view kLogoutPath = "/api/v1/auth/desktop/session/logout";
constexpr std::string_view kLocked = "Platform secure storage failure: the keyring is locked";

// A desktop whose keyring locked itself after the sign-in: a real gnome-keyring holding a
// session's tokens and the device id, locked once for the whole suite (nothing can unlock it
// again in this process).
class LockedKeyringTest : public KeyringCommandsTest {
 protected:
  static void SetUpTestSuite() {
    console::Capture quiet;
    ASSERT_TRUE(auth::offline::save_offline_tokens(
                    {.access_token = testing::jwt_expiring_at(kNow + 3600, "ana@example.com"),
                     .refresh_token = "stored-refresh",
                     .access_token_expiry = kNow + 3600,
                     .refresh_token_expiry = kNow + 86'400})
                    .ok());
    device_id_ = new std::string(device::get_or_create_device_id());
    testing::lock_default_keyring();
  }
  static void TearDownTestSuite() { delete device_id_; }

  static std::string* device_id_;
};

std::string* LockedKeyringTest::device_id_ = nullptr;

TEST_F(LockedKeyringTest, LogoutSaysItFailedAndTheTokensStay) {
  auto answer = call("logout_desktop");
  ASSERT_FALSE(answer.ok()) << text_of(answer);
  EXPECT_EQ(answer.error(),
            fmt::format("Some tokens could not be cleared: access_token: {0}, refresh_token: {0}, "
                        "token_expiry: {0}",
                        kLocked));
  EXPECT_FALSE(console_.contains("✅ Logout successful"));
  for (std::string_view entry :
       {"offline_access_token", "offline_refresh_token", "offline_token_expiry"})
    EXPECT_EQ(testing::keyring_items("Vantrell", entry), 1) << entry;
  // The tokens could not be read for the notice either.
  EXPECT_TRUE(service_.requests_to(kLogoutPath).empty());

  // The stored device id is neither replaced nor answered afresh.
  EXPECT_EQ(device::get_or_create_device_id(), *device_id_);
  EXPECT_EQ(testing::keyring_items("Vantrell", "device_id"), 1);
}

// The tokens are there: no command says the user is signed out, each names the lock.
TEST_F(LockedKeyringTest, SessionCommandsNameTheLockNotAMissingSession) {
  const std::string unreadable =
      fmt::format("Failed to load access token: {} (offline_access_token)", kLocked);
  const std::string failed_load = "Failed to load tokens: " + unreadable;
  struct Case {
    const char* command;
    std::string_view args;
    std::string error;
  };
  const Case cases[] = {
      {"get_desktop_auth_status", "{}", failed_load},
      {"test_force_offline_login", R"({"email":"ana@example.com","password":"pw"})", failed_load},
      {"refresh_desktop_tokens", "{}", failed_load},
      {"test_load_tokens", "{}", unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.ok()) << text_of(answer);
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(console_.contains("  Access token exists: unknown: " + std::string(kLocked)));
  EXPECT_FALSE(console_.contains("🔍 Has all tokens: false"));
  EXPECT_EQ(testing::keyring_items("Vantrell", "offline_access_token"), 1);
}

}  // namespace
}  // namespace vl::commands
