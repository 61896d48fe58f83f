#include <fmt/format.h>
#include <gtest/gtest.h>

#include "keyring_commands.h"
#include "testing/jwt.h"

namespace vl::commands {
namespace {

using testing::Reply;

// A desktop without any keyring: no Secret Service runs on the session bus or can be started.
using NoKeyringTest = KeyringCommandsTest;

// The page tells this failure from the others by the store's words in it.
TEST_F(NoKeyringTest, OnlineSignInNamesTheUnreachableStore) {
  service_.on("GET", "/health", Reply{.status = 200});
  service_.on(
      "POST", "/api/v1/auth/login/desktop",
      Reply{.body = fmt::format(R"({{"accessToken":"{}","refreshToken":"r",)"
                                R"("tokenExpiry":{{"accessToken":{},"refreshToken":{}}},)"
                                R"("user":{{"userId":41,"email":"ana@example.com"}}}})",
                                testing::jwt_expiring_at(kNow + 3600), kNow + 3600, kNow + 86'400),
            .content_type = "application/json"});

  auto answer = call("login_desktop_offline", R"({"email":"ana@example.com","password":"s3cret"})");
  ASSERT_FALSE(answer.ok()) << text_of(answer);
  EXPECT_TRUE(
      answer.error().starts_with("Failed to save tokens: Failed to save access token: "
                                 "Couldn't access platform secure storage: "))
      << answer.error();
}

}  // namespace
}  // namespace vl::commands
