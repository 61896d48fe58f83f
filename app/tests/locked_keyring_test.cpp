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

// The sign-out on a desktop whose keyring locked itself after the sign-in: a real
// gnome-keyring, locked by the test once the tokens are stored.
using LockedKeyringTest = KeyringCommandsTest;

TEST_F(LockedKeyringTest, LogoutSaysItFailedAndTheTokensStay) {
  ASSERT_TRUE(
      auth::offline::save_offline_tokens({.access_token = testing::jwt_expiring_at(kNow + 3600),
                                          .refresh_token = "stored-refresh",
                                          .access_token_expiry = kNow + 3600,
                                          .refresh_token_expiry = kNow + 86'400})
          .ok());
  const std::string device_id = device::get_or_create_device_id();
  testing::lock_default_keyring();

  auto answer = call("logout_desktop");
  ASSERT_FALSE(answer.ok()) << text_of(answer);
  EXPECT_EQ(answer.error(),
            fmt::format("Some tokens could not be cleared: access_token: {0}, refresh_token: {0}, "
                        "token_expiry: {0}",
                        "Platform secure storage failure: the keyring is locked"));
  EXPECT_FALSE(console_.contains("✅ Logout successful"));
  for (std::string_view entry :
       {"offline_access_token", "offline_refresh_token", "offline_token_expiry"})
    EXPECT_EQ(testing::keyring_items("Vantrell", entry), 1) << entry;
  // The tokens could not be read for the notice either.
  EXPECT_TRUE(service_.requests_to(kLogoutPath).empty());

  // The stored device id is neither replaced nor answered afresh.
  EXPECT_EQ(device::get_or_create_device_id(), device_id);
  EXPECT_EQ(testing::keyring_items("Vantrell", "device_id"), 1);
}

}  // namespace
}  // namespace vl::commands
