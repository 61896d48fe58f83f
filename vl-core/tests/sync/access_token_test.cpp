#include "sync/access_token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/value.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "sync/calendar.h"
#include "testing/jwt.h"

namespace vl::sync {
namespace {

using platform::CredentialError;
using Op = platform::FakeCredentialStore::Operation;
using Lines = std::vector<std::string>;
using testing::jwt_expiring_at;
using testing::make_jwt;

constexpr const char* kDesktopLine = "✅ Using token from offline auth storage (Secret Service)";
constexpr const char* kDesktopExpiredLine =
    "⚠️ Token in Secret Service is expired - frontend will refresh";
constexpr const char* kLegacyLine = "✅ Using token from legacy sync service storage";
constexpr const char* kEnvLine = "✅ Using token from environment variable";
constexpr const char* kNothingLine =
    "⚠️ No valid access token found - frontend will handle refresh";

TEST(DaysFromCe, ProlepticGregorianDays) {
  using namespace std::chrono;
  struct Case {
    year_month_day date;
    std::int64_t days;
  };
  const Case cases[] = {
      {year{1} / 1 / 1, 1},
      {year{0} / 12 / 31, 0},
      {year{1} / 12 / 31, 365},
      {year{100} / 3 / 1, 36219},  // 100 is no leap year
      {year{1969} / 12 / 31, 719162},
      {year{1970} / 1 / 1, 719163},
      {year{2000} / 2 / 29, 730179},  // 2000 is one
      {year{2000} / 3 / 1, 730180},
      {year{2024} / 2 / 29, 738945},
      {year{9999} / 12 / 31, 3652059},
  };
  for (const Case& c : cases) EXPECT_EQ(days_from_ce(c.date), c.days) << c.days;
}

TEST(Base64url, StrictDecoding) {
  struct Case {
    const char* text;
    Base64Padding padding;
    const char* decoded;  // nullptr: refused with `fault`
    const char* fault = "";
  };
  using enum Base64Padding;
  const Case cases[] = {
      {"eyJhIjoxfQ", Padded, R"({"a":1})"},
      {"eyJhIjoxfQ=", Padded, R"({"a":1})"},
      {"eyJhIjoxfQ==", Padded, R"({"a":1})"},
      {"eyJhIjoxfQ", Unpadded, R"({"a":1})"},
      {"", Padded, ""},
      {"", Unpadded, ""},
      {"-_-_", Unpadded, "\xfb\xff\xbf"},
      {"eyJhIjoxfQ==", Unpadded, nullptr, "invalid character '=' at offset 10"},
      {"eyJhIjoxfQ+", Padded, nullptr, "invalid character '+' at offset 10"},
      {"ab/c", Padded, nullptr, "invalid character '/' at offset 2"},
      {"ab=c", Padded, nullptr, "invalid character '=' at offset 2"},
      {"ab c", Padded, nullptr, "invalid character ' ' at offset 2"},
      {"ab\xc3\xa9", Unpadded, nullptr, "invalid byte 0xc3 at offset 2"},
      {"abc\x80", Padded, nullptr, "invalid byte 0x80 at offset 3"},
      {"abc\xff", Unpadded, nullptr, "invalid byte 0xff at offset 3"},
      {"eyJhI", Padded, nullptr, "invalid length 5"},
      {"eyJhI", Unpadded, nullptr, "invalid length 5"},
      {"abc==", Padded, nullptr, "invalid padding"},
      {"eyJhIjoxfR", Padded, nullptr, "invalid trailing bits"},
      {"eyJhIjoxfR", Unpadded, nullptr, "invalid trailing bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << (c.padding == Padded ? " padded" : ""));
    auto decoded = decode_base64url(c.text, c.padding);
    if (c.decoded) {
      ASSERT_TRUE(decoded.ok()) << decoded.error();
      EXPECT_EQ(*decoded, c.decoded);
    } else {
      ASSERT_FALSE(decoded.ok()) << *decoded;
      EXPECT_EQ(decoded.error(), c.fault);
    }
  }
}

TEST(JwtShape, ExactlyThreeParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.b.c", "b"},   {"..", ""},           {"a..c", ""},     {".b.", "b"},
      {"a.b", nullptr}, {"a.b.c.d", nullptr}, {"abc", nullptr}, {"", nullptr},
  };
  for (auto [token, payload] : cases) {
    auto part = jwt_payload_part(token);
    if (payload) {
      ASSERT_TRUE(part) << token;
      EXPECT_EQ(*part, payload);
    } else {
      EXPECT_FALSE(part) << token;
    }
  }
}

class TokenTest : public ::testing::Test {
 protected:
  std::int64_t now() const { return clock_.now().seconds; }
  // A token of three parts whose payload part is given as it stands.
  static std::string with_payload_part(std::string_view part) {
    return "eyJhbGciOiJIUzI1NiJ9." + std::string(part) + ".c2ln";
  }

  platform::FakeCredentialStore store_;
  platform::FakeClock clock_;
  platform::FakeEnv env_;
  console::Capture console_;
};

TEST_F(TokenTest, UnexpiredOnlyWhenAnIntegerExpLiesAfterNow) {
  // A payload whose Base64url form uses both "-" and "_".
  const std::string url_safe = make_jwt(R"({"exp":1700000100,"sub":"ÿÿ>"})");
  ASSERT_NE(url_safe.find('-'), std::string::npos);
  ASSERT_NE(url_safe.find('_'), std::string::npos);

  struct Case {
    std::string token;
    bool unexpired;
  };
  const Case cases[] = {
      {jwt_expiring_at(now() + 1), true},
      {jwt_expiring_at(now()), false},
      {jwt_expiring_at(now() - 1), false},
      {jwt_expiring_at(INT64_MAX), true},
      {url_safe, true},
      {make_jwt(R"({"exp":1.9e9})"), false},
      {make_jwt(R"({"exp":1900000000.0})"), false},
      {make_jwt(R"({"exp":"1900000000"})"), false},
      {make_jwt(R"({"exp":9223372036854775808})"), false},
      {make_jwt(R"({"sub":"1"})"), false},
      {make_jwt(R"([1900000000])"), false},
      {make_jwt(R"({"exp":1900000000)"), false},
      {make_jwt("{\"exp\":1900000000,\"n\":\"\xff\"}"), false},
      // Padding left on the payload is accepted only when canonical (24 characters need none).
      {with_payload_part(testing::base64url(R"({"exp":1900000000,"a":12})") + "="), true},
      {with_payload_part(testing::base64url(R"({"exp":1900000000})") + "="), false},
      {with_payload_part("eyJleHAiOjE5MDAwMDAwMDB9*"), false},
      {"a." + testing::base64url(R"({"exp":1900000000})"), false},
      {jwt_expiring_at(now() + 10) + ".extra", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_jwt_unexpired(c.token), c.unexpired) << c.token;
}

TEST_F(TokenTest, PayloadEmail) {
  struct Case {
    std::string token;
    Result<std::string> email;
  };
  std::string not_json = R"({"email":"a@b.c")";
  const Case cases[] = {
      {jwt_expiring_at(now() - 1000, "ana@example.com"), std::string("ana@example.com")},
      {make_jwt(R"({"email":""})"), std::string()},
      {make_jwt(R"({"email":"é@example.com","exp":"soon"})"), std::string("é@example.com")},
      {make_jwt(R"({"sub":"1"})"), Err{"Email not found in token"}},
      {make_jwt(R"({"email":null})"), Err{"Email not found in token"}},
      {make_jwt(R"({"email":42})"), Err{"Email not found in token"}},
      {make_jwt(R"(["email"])"), Err{"Email not found in token"}},
      {"header.payload", Err{"Invalid token format"}},
      {"a.b.c.d", Err{"Invalid token format"}},
      {with_payload_part("*"), Err{"Failed to decode token: invalid character '*' at offset 0"}},
      {with_payload_part("eyJhI"), Err{"Failed to decode token: invalid length 5"}},
      {make_jwt("{\"email\":\"a\xff\"}"),
       Err{"Failed to parse token payload: invalid utf-8 sequence of 1 bytes from index 11"}},
      {make_jwt(not_json), Err{"Failed to parse JSON: " + json::parse(not_json).error().text()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    auto email = jwt_payload_email(c.token);
    if (c.email.ok()) {
      ASSERT_TRUE(email.ok()) << email.error();
      EXPECT_EQ(*email, *c.email);
    } else {
      ASSERT_FALSE(email.ok()) << *email;
      EXPECT_EQ(email.error(), c.email.error());
    }
  }
}

TEST_F(TokenTest, LegacyToken) {
  EXPECT_EQ(get_legacy_sync_token().error(), "Access token not found in legacy storage");
  store_.put_raw("Vantrell", "access_token", "not a jwt");
  EXPECT_EQ(*get_legacy_sync_token(), "not a jwt");
  store_.fail(Op::Read, CredentialError::no_access("no bus"));
  EXPECT_EQ(get_legacy_sync_token().error(), "Access token not found in legacy storage");
}

// Each place in turn: what is stored there, what the lookup answers, what it prints.
TEST_F(TokenTest, LookupOrderAndLines) {
  const std::string fresh_desktop = jwt_expiring_at(now() + 60, "desktop@example.com");
  const std::string fresh_legacy = jwt_expiring_at(now() + 60, "legacy@example.com");
  const std::string stale = jwt_expiring_at(now() - 60);
  const std::string fresh_env = jwt_expiring_at(now() + 60, "env@example.com");
  struct Case {
    const char* name;
    std::optional<std::string> desktop, legacy, env;
    Result<std::string> answer;
    Lines lines;
  };
  const Case cases[] = {
      {"nothing anywhere", {}, {}, {}, Err{std::string(kNoAccessToken)}, {kNothingLine}},
      {"desktop first", fresh_desktop, fresh_legacy, fresh_env, fresh_desktop, {kDesktopLine}},
      {"expired desktop, legacy next",
       stale,
       fresh_legacy,
       fresh_env,
       fresh_legacy,
       {kDesktopExpiredLine, kLegacyLine}},
      {"desktop at exactly now counts as expired",
       jwt_expiring_at(now()),
       {},
       fresh_env,
       fresh_env,
       {kDesktopExpiredLine, kEnvLine}},
      {"unreadable desktop payload counts as expired",
       std::string("a.%%%.c"),
       fresh_legacy,
       {},
       fresh_legacy,
       {kDesktopExpiredLine, kLegacyLine}},
      {"shapeless desktop and legacy pass silently",
       std::string("plain-token"),
       jwt_expiring_at(now() + 60) + ".fourth",
       fresh_env,
       fresh_env,
       {kEnvLine}},
      {"expired legacy passes silently", {}, stale, fresh_env, fresh_env, {kEnvLine}},
      {"environment expiry is not examined", {}, {}, stale, stale, {kEnvLine}},
      {"environment needs the shape",
       {},
       {},
       std::string("plain-token"),
       Err{std::string(kNoAccessToken)},
       {kNothingLine}},
      {"expired everywhere but the environment",
       stale,
       stale,
       stale,
       stale,
       {kDesktopExpiredLine, kEnvLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeCredentialStore store;
    platform::FakeEnv env;
    console::Capture console;
    if (c.desktop) store.put_raw("Vantrell-Desktop", "access_token", *c.desktop);
    if (c.legacy) store.put_raw("Vantrell", "access_token", *c.legacy);
    if (c.env) env.set("ACCESS_TOKEN", *c.env);
    auto answer = get_access_token();
    ASSERT_EQ(answer.ok(), c.answer.ok());
    if (answer.ok()) {
      EXPECT_EQ(*answer, *c.answer);
    } else {
      EXPECT_EQ(answer.error(), c.answer.error());
    }
    EXPECT_EQ(console.out_lines(), c.lines);
    EXPECT_TRUE(console.err_lines().empty());
  }
}

TEST_F(TokenTest, StoreFailuresOnlyMoveTheSearchOn) {
  const std::string token = jwt_expiring_at(now() + 60);
  store_.put_raw("Vantrell-Desktop", "access_token", "\xff\xfe");  // not text
  store_.put_raw("Vantrell", "access_token", token);
  auto found = get_access_token();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, token);
  EXPECT_EQ(console_.out_lines(), (Lines{kLegacyLine}));

  store_.fail(Op::Read, CredentialError::failure("Windows error code 5"));
  env_.set("ACCESS_TOKEN", token);
  console_.clear();
  EXPECT_EQ(*get_access_token(), token);
  EXPECT_EQ(console_.out_lines(), (Lines{kEnvLine}));
}

}  // namespace
}  // namespace vl::sync
