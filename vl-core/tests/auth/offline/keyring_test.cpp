#include <gtest/gtest.h>

#include "auth/offline/token_store.h"
#include "platform/console.h"
#include "platform/credentials/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "sync/access_token.h"
#include "testing/jwt.h"

namespace vl::auth::offline {
namespace {

// Runs on a private D-Bus session with an unlocked gnome-keyring of its own; the process's
// credential store is the real one.
class TokenKeyringTest : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)clear_offline_tokens();
    (void)platform::credential_store().remove(sync::kLegacyTokenService, sync::kAccessTokenEntry);
  }

  platform::FakeClock clock_;
  platform::FakeEnv env_;
  console::Capture console_;
};

TEST_F(TokenKeyringTest, OfflineTokenSetRoundTrip) {
  EXPECT_EQ(has_stored_tokens().value_or(true), false);
  const std::int64_t now = clock_.now().seconds;
  const OfflineTokens tokens{.access_token = testing::jwt_expiring_at(now + 3600),
                             .refresh_token = "refresh ✓ token",
                             .access_token_expiry = now + 3600,
                             .refresh_token_expiry = now + 2'592'000};
  auto saved = save_offline_tokens(tokens);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(has_stored_tokens().value_or(false), true);
  auto loaded = load_offline_tokens();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, tokens);
  EXPECT_FALSE(*is_access_token_expired());
  clock_.set({now + 3600, 0});
  EXPECT_TRUE(*is_access_token_expired());
  EXPECT_FALSE(*is_refresh_token_expired());

  ASSERT_TRUE(clear_offline_tokens().ok());
  EXPECT_TRUE(console_.contains("🗑️  All tokens cleared from Secret Service"));
  EXPECT_EQ(has_stored_tokens().value_or(true), false);
  EXPECT_EQ(load_token_expiry().error(), "No matching entry found in secure storage");
  EXPECT_TRUE(clear_offline_tokens().ok()) << "clearing what is gone is no failure";
}

TEST_F(TokenKeyringTest, LegacyEntryServesTheLookup) {
  auto missing = sync::get_access_token();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), sync::kNoAccessToken);

  const std::string token = testing::jwt_expiring_at(clock_.now().seconds + 60);
  ASSERT_TRUE(platform::credential_store()
                  .write(sync::kLegacyTokenService, sync::kAccessTokenEntry, token)
                  .ok());
  EXPECT_EQ(*sync::get_legacy_sync_token(), token);
  auto found = sync::get_access_token();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, token);
  EXPECT_TRUE(console_.contains("✅ Using token from legacy sync service storage"));
}

}  // namespace
}  // namespace vl::auth::offline
