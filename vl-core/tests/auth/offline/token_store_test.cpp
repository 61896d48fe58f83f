#include "auth/offline/token_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json/value.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"

namespace vl::auth::offline {
namespace {

using platform::CredentialError;
using Op = platform::FakeCredentialStore::Operation;
using Lines = std::vector<std::string>;

constexpr std::string_view kNotFound = "No matching entry found in secure storage";

class TokenStoreTest : public ::testing::Test {
 protected:
  void put(std::string_view entry, std::string text) {
    store_.put_raw(std::string(kTokenService), std::string(entry), std::move(text));
  }
  std::optional<std::string> stored(std::string_view entry) const {
    return store_.stored(std::string(kTokenService), std::string(entry));
  }
  // has_stored_tokens as "true", "false" or its error text.
  static std::string stored_tokens() {
    auto stored = has_stored_tokens();
    if (!stored) return stored.error();
    return *stored ? "true" : "false";
  }
  void put_all(std::string expiry_json) {
    put(kAccessTokenEntry, "access");
    put(kRefreshTokenEntry, "refresh!");
    put(kTokenExpiryEntry, std::move(expiry_json));
  }

  platform::FakeCredentialStore store_;
  platform::FakeClock clock_;
  console::Capture console_;
};

TEST_F(TokenStoreTest, SaveWritesTheThreeEntriesAndLoadReadsThemBack) {
  const OfflineTokens tokens{.access_token = "eyJ.payload.sig",
                             .refresh_token = "rëfresh",  // 8 bytes of UTF-8
                             .access_token_expiry = 1'700'604'800,
                             .refresh_token_expiry = -42};
  ASSERT_TRUE(save_offline_tokens(tokens).ok());
  EXPECT_EQ(stored(kAccessTokenEntry), "eyJ.payload.sig");
  EXPECT_EQ(stored(kRefreshTokenEntry), "rëfresh");
  EXPECT_EQ(stored(kTokenExpiryEntry),
            R"({"access_token_expiry":1700604800,"refresh_token_expiry":-42})");
  EXPECT_EQ(console_.out_lines(), (Lines{
                                      "🔐 Saving tokens to Secret Service...",
                                      "📊 Token lengths - Access: 15, Refresh: 8",
                                      "  ✅ Access token saved (15 chars)",
                                      "  ✅ Refresh token saved (8 chars)",
                                      "  ✅ Token expiry saved",
                                      "🔐 All tokens saved successfully to Secret Service",
                                  }));

  console_.clear();
  auto loaded = load_offline_tokens();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, tokens);
  EXPECT_EQ(console_.out_lines(), (Lines{
                                      "🔓 Loading tokens from Secret Service...",
                                      "  ✅ Access token loaded (15 chars)",
                                      "  ✅ Refresh token loaded (8 chars)",
                                      "  ✅ Token expiry loaded",
                                      "🔓 All tokens loaded successfully from Secret Service",
                                  }));
  EXPECT_TRUE(console_.err_lines().empty());
}

TEST_F(TokenStoreTest, SaveReplacesAnEarlierSet) {
  ASSERT_TRUE(save_offline_tokens({"a1", "r1", 1, 2}).ok());
  ASSERT_TRUE(save_offline_tokens({"a2", "r2", 3, 4}).ok());
  EXPECT_EQ(*load_offline_tokens(), (OfflineTokens{"a2", "r2", 3, 4}));
  EXPECT_EQ(store_.size(), 3u);
}

TEST_F(TokenStoreTest, SaveStopsAtTheFirstRefusedWriteAndKeepsWhatWasWritten) {
  // The refresh token is beyond the store's limit: the access token stays written.
  std::string oversized(1281, 'r');
  auto saved = save_offline_tokens({"new-access", oversized, 1, 2});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(),
            "Failed to save refresh token: Attribute 'password' is longer than platform limit of "
            "2560 chars");
  EXPECT_EQ(stored(kAccessTokenEntry), "new-access");
  EXPECT_FALSE(stored(kRefreshTokenEntry));
  EXPECT_FALSE(stored(kTokenExpiryEntry));
  EXPECT_TRUE(console_.contains(
      "  ❌ Refresh token save failed: Attribute 'password' is longer than platform limit of 2560 "
      "chars"));
  EXPECT_FALSE(console_.contains("Token expiry saved"));

  store_.fail(Op::Write, CredentialError::failure("Windows error code 5"));
  console_.clear();
  saved = save_offline_tokens({"a", "r", 1, 2});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(),
            "Failed to save access token: Platform secure storage failure: Windows error code 5");
  EXPECT_EQ(console_.out_lines().back(),
            "  ❌ Access token save failed: Platform secure storage failure: Windows error code 5");
  EXPECT_EQ(stored(kAccessTokenEntry), "new-access");
}

TEST_F(TokenStoreTest, NothingStored) {
  auto loaded = load_offline_tokens();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(),
            fmt::format("Failed to load access token: {} (offline_access_token)", kNotFound));
  EXPECT_EQ(console_.out_lines(), (Lines{"🔓 Loading tokens from Secret Service..."}));

  console_.clear();
  EXPECT_EQ(stored_tokens(), "false");
  EXPECT_EQ(console_.out_lines(), (Lines{
                                      "🔍 Checking for stored tokens...",
                                      "  Access token exists: false",
                                      "  Refresh token exists: false",
                                      "  Token expiry exists: false",
                                      "🔍 Has all tokens: false",
                                  }));

  EXPECT_EQ(load_token_expiry().error(), kNotFound);
  EXPECT_EQ(is_access_token_expired().error(), kNotFound);
  EXPECT_EQ(is_refresh_token_expired().error(), kNotFound);
}

// The entries are read in order and the first failure ends the load.
TEST_F(TokenStoreTest, LoadEndsAtTheFirstEntryThatCannotBeRead) {
  put(kAccessTokenEntry, "access");
  auto loaded = load_offline_tokens();
  EXPECT_EQ(loaded.error(),
            fmt::format("Failed to load refresh token: {} (offline_refresh_token)", kNotFound));
  EXPECT_EQ(console_.out_lines(), (Lines{"🔓 Loading tokens from Secret Service...",
                                         "  ✅ Access token loaded (6 chars)"}));

  put(kRefreshTokenEntry, "refresh");
  console_.clear();
  loaded = load_offline_tokens();
  EXPECT_EQ(loaded.error(),
            fmt::format("Failed to load token expiry: {} (offline_token_expiry)", kNotFound));
  EXPECT_EQ(console_.out_lines().size(), 3u) << "both tokens loaded before the expiry failed";
  console_.clear();
  EXPECT_EQ(stored_tokens(), "false");
  EXPECT_TRUE(console_.contains("  Refresh token exists: true"));
  EXPECT_TRUE(console_.contains("  Token expiry exists: false"));

  // A secret that is not UTF-8 cannot be read.
  put(kTokenExpiryEntry, "\xff\xfe");
  EXPECT_EQ(load_offline_tokens().error(),
            "Failed to load token expiry: Password cannot be UTF-8 encoded (offline_token_expiry)");

  put(kTokenExpiryEntry, R"({"access_token_expiry":1,"refresh_token_expiry":2})");
  store_.fail(Op::Read, CredentialError::no_access("Windows ERROR_NO_SUCH_LOGON_SESSION"));
  EXPECT_EQ(load_offline_tokens().error(),
            "Failed to load access token: Couldn't access platform secure storage: Windows "
            "ERROR_NO_SUCH_LOGON_SESSION (offline_access_token)");
  store_.clear_failures();
  console_.clear();
  EXPECT_EQ(stored_tokens(), "true");
  EXPECT_EQ(console_.out_lines().back(), "🔍 Has all tokens: true");
}

// A store that cannot be read is no proof that the tokens are gone: the check answers the
// failure (as the load words it) unless an entry is known to be missing.
TEST_F(TokenStoreTest, StoredTokensTellMissingFromUnreadable) {
  const std::string locked = "Platform secure storage failure: the keyring is locked";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string answer;
    Lines entry_lines;
  };
  const Case cases[] = {
      {"the keyring is locked",
       [&] {
         put_all("{}");
         store_.fail(Op::Read, CredentialError::locked());
       },
       fmt::format("Failed to load access token: {} (offline_access_token)", locked),
       {"  Access token exists: unknown: " + locked, "  Refresh token exists: unknown: " + locked,
        "  Token expiry exists: unknown: " + locked}},
      {"no keyring service",
       [&] { store_.fail(Op::Read, CredentialError::no_access("org.freedesktop.DBus.Error")); },
       "Failed to load access token: Couldn't access platform secure storage: "
       "org.freedesktop.DBus.Error (offline_access_token)",
       {"  Access token exists: unknown: Couldn't access platform secure storage: "
        "org.freedesktop.DBus.Error",
        "  Refresh token exists: unknown: Couldn't access platform secure storage: "
        "org.freedesktop.DBus.Error",
        "  Token expiry exists: unknown: Couldn't access platform secure storage: "
        "org.freedesktop.DBus.Error"}},
      {"one entry unreadable, the others there",
       [&] {
         put_all("{}");
         put(kRefreshTokenEntry, "\xff");
       },
       "Failed to load refresh token: Password cannot be UTF-8 encoded (offline_refresh_token)",
       {"  Access token exists: true",
        "  Refresh token exists: unknown: Password cannot be UTF-8 encoded",
        "  Token expiry exists: true"}},
      {"one entry unreadable, another missing",
       [&] { put(kAccessTokenEntry, "\xff"); },
       "false",
       {"  Access token exists: unknown: Password cannot be UTF-8 encoded",
        "  Refresh token exists: false", "  Token expiry exists: false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.clear_failures();
    for (auto entry : {kAccessTokenEntry, kRefreshTokenEntry, kTokenExpiryEntry})
      (void)platform::credential_store().remove(kTokenService, entry);
    c.arrange();
    console_.clear();
    EXPECT_EQ(stored_tokens(), c.answer);
    Lines expected{"🔍 Checking for stored tokens..."};
    expected.insert(expected.end(), c.entry_lines.begin(), c.entry_lines.end());
    expected.push_back(c.answer == "false" ? "🔍 Has all tokens: false"
                                           : "🔍 Has all tokens: unknown");
    EXPECT_EQ(console_.out_lines(), expected);
  }
}

// What the expiry entry may hold: the load wraps a parse failure, the expiry read alone
// answers the bare texts.
TEST_F(TokenStoreTest, ExpiryEntryValidity) {
  struct Case {
    const char* text;
    std::optional<TokenExpiry> expiry;  // when valid
    const char* error;                  // when invalid, "" for a JSON parse failure
  };
  const Case cases[] = {
      {R"({"access_token_expiry":1700000000,"refresh_token_expiry":1800000000})",
       TokenExpiry{1700000000, 1800000000}, nullptr},
      {R"({"refresh_token_expiry":-6,"access_token_expiry":-5,"issued":"x"})", TokenExpiry{-5, -6},
       nullptr},
      {R"({"access_token_expiry":9223372036854775807,"refresh_token_expiry":-9223372036854775808})",
       TokenExpiry{INT64_MAX, INT64_MIN}, nullptr},
      {R"( { "access_token_expiry" : 0 , "refresh_token_expiry" : -0 } )", TokenExpiry{0, 0},
       nullptr},
      {R"({"access_token_expiry":1.7e9,"refresh_token_expiry":1})", std::nullopt,
       "Invalid access token expiry"},
      {R"({"access_token_expiry":1700000000.0,"refresh_token_expiry":1})", std::nullopt,
       "Invalid access token expiry"},
      {R"({"access_token_expiry":9223372036854775808,"refresh_token_expiry":1})", std::nullopt,
       "Invalid access token expiry"},
      {R"({"access_token_expiry":"1700000000","refresh_token_expiry":1})", std::nullopt,
       "Invalid access token expiry"},
      {R"({"refresh_token_expiry":1})", std::nullopt, "Invalid access token expiry"},
      {R"([1700000000,1800000000])", std::nullopt, "Invalid access token expiry"},
      {R"(1700000000)", std::nullopt, "Invalid access token expiry"},
      {R"({"access_token_expiry":1,"refresh_token_expiry":"1800000000"})", std::nullopt,
       "Invalid refresh token expiry"},
      {R"({"access_token_expiry":1,"refresh_token_expiry":null})", std::nullopt,
       "Invalid refresh token expiry"},
      {R"({"access_token_expiry":1,"refresh_token_expiry":-9223372036854775809})", std::nullopt,
       "Invalid refresh token expiry"},
      {R"(not json)", std::nullopt, ""},
      {R"()", std::nullopt, ""},
      {R"({"access_token_expiry":1,"refresh_token_expiry":2} trailing)", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    console_.clear();
    put_all(c.text);
    auto loaded = load_offline_tokens();
    auto expiry = load_token_expiry();
    if (c.expiry) {
      ASSERT_TRUE(loaded.ok()) << loaded.error();
      EXPECT_EQ(loaded->access_token_expiry, c.expiry->access_token_expiry);
      EXPECT_EQ(loaded->refresh_token_expiry, c.expiry->refresh_token_expiry);
      ASSERT_TRUE(expiry.ok()) << expiry.error();
      EXPECT_EQ(*expiry, *c.expiry);
      continue;
    }
    ASSERT_FALSE(loaded.ok());
    ASSERT_FALSE(expiry.ok());
    if (*c.error) {
      EXPECT_EQ(loaded.error(), c.error);
      EXPECT_EQ(expiry.error(), c.error);
    } else {
      std::string parser = json::parse(c.text).error().text();
      EXPECT_EQ(loaded.error(), "Failed to parse expiry data: " + parser);
      EXPECT_EQ(expiry.error(), parser);
    }
    EXPECT_FALSE(console_.contains("  ✅ Token expiry loaded"));
  }
}

TEST_F(TokenStoreTest, ExpiryTestsCountNowAsExpired) {
  const std::int64_t now = clock_.now().seconds;
  struct Case {
    std::int64_t expiry;
    bool expired;
  };
  for (auto [expiry, expired] : {Case{now + 1, false}, Case{now, true}, Case{now - 1, true},
                                 Case{-1, true}, Case{INT64_MAX, false}, Case{INT64_MIN, true}}) {
    SCOPED_TRACE(expiry);
    put(kTokenExpiryEntry, token_expiry_json({expiry, now + 10}));
    EXPECT_EQ(*is_access_token_expired(), expired);
    EXPECT_FALSE(*is_refresh_token_expired());
    put(kTokenExpiryEntry, token_expiry_json({now + 10, expiry}));
    EXPECT_FALSE(*is_access_token_expired());
    EXPECT_EQ(*is_refresh_token_expired(), expired);
  }
  // Half a second past the expiry still reads as the same whole second: expired.
  clock_.set({now, 500'000'000});
  put(kTokenExpiryEntry, token_expiry_json({now, now}));
  EXPECT_TRUE(*is_access_token_expired());

  put(kTokenExpiryEntry, R"({"access_token_expiry":1})");
  EXPECT_EQ(is_access_token_expired().error(), "Invalid refresh token expiry");
  EXPECT_EQ(is_refresh_token_expired().error(), "Invalid refresh token expiry");
}

TEST_F(TokenStoreTest, ClearDeletesAllThree) {
  put_all(R"({"access_token_expiry":1,"refresh_token_expiry":2})");
  store_.put_raw("Vantrell", "device_id", "kept");
  ASSERT_TRUE(clear_offline_tokens().ok());
  EXPECT_EQ(store_.size(), 1u) << "only the token entries go";
  EXPECT_EQ(console_.out_lines(), (Lines{
                                      "🗑️  Clearing tokens from Secret Service...",
                                      "  ✅ Access token cleared",
                                      "  ✅ Refresh token cleared",
                                      "  ✅ Token expiry cleared",
                                      "🗑️  All tokens cleared from Secret Service",
                                  }));
}

// An entry that is already gone counts as cleared, with its line.
TEST_F(TokenStoreTest, ClearWithEntriesMissingSucceeds) {
  put(kRefreshTokenEntry, "refresh");
  ASSERT_TRUE(clear_offline_tokens().ok());
  EXPECT_EQ(store_.size(), 0u);
  EXPECT_EQ(console_.out_lines(),
            (Lines{
                "🗑️  Clearing tokens from Secret Service...",
                fmt::format("  ⚠️  Access token delete failed: {}", kNotFound),
                "  ✅ Refresh token cleared",
                fmt::format("  ⚠️  Token expiry delete failed: {}", kNotFound),
                fmt::format(
                    "⚠️  Some tokens could not be cleared: access_token: {}, token_expiry: {}",
                    kNotFound, kNotFound),
            }));
}

// A delete the store refused is reported as a failure, after all three were tried.
TEST_F(TokenStoreTest, ClearReportsRefusedDeletes) {
  put_all("{}");
  store_.fail(Op::Remove, CredentialError::failure("Windows error code 5"));
  auto cleared = clear_offline_tokens();
  ASSERT_FALSE(cleared.ok());
  const std::string text = "Platform secure storage failure: Windows error code 5";
  EXPECT_EQ(cleared.error(),
            fmt::format("Some tokens could not be cleared: access_token: {0}, refresh_token: {0}, "
                        "token_expiry: {0}",
                        text));
  EXPECT_EQ(store_.size(), 3u);
  EXPECT_EQ(console_.out_lines().size(), 5u);
  EXPECT_TRUE(console_.contains("  ⚠️  Token expiry delete failed: " + text));
}

}  // namespace
}  // namespace vl::auth::offline
