#include "platform/credentials/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/credentials/fake/store.h"
#include "platform/credentials/linux/secret_service_store.h"

namespace vl::platform {
namespace {

using Op = FakeCredentialStore::Operation;

std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(CredentialError, Texts) {
  const std::pair<CredentialError, const char*> cases[] = {
      {CredentialError::not_found(), "No matching entry found in secure storage"},
      {CredentialError::no_access("no bus"), "Couldn't access platform secure storage: no bus"},
      {CredentialError::failure("locked"), "Platform secure storage failure: locked"},
      {CredentialError::bad_encoding(), "Password cannot be UTF-8 encoded"},
      {CredentialError::too_long("password", 2560),
       "Attribute 'password' is longer than platform limit of 2560 chars"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.text(), text);
}

TEST(CredentialStore, WriteReadReplaceRemove) {
  FakeCredentialStore store;
  EXPECT_EQ(&credential_store(), &store);
  EXPECT_EQ(store.read("Vantrell", "device_id").error(), CredentialError::not_found());
  ASSERT_TRUE(store.write("Vantrell", "device_id", "first").ok());
  ASSERT_TRUE(store.write("Vantrell", "device_id", "second ✓").ok());
  EXPECT_EQ(*store.read("Vantrell", "device_id"), "second ✓");
  EXPECT_EQ(store.read("Other", "device_id").error(), CredentialError::not_found());
  ASSERT_TRUE(store.remove("Vantrell", "device_id").ok());
  EXPECT_EQ(store.remove("Vantrell", "device_id").error(), CredentialError::not_found());
  EXPECT_EQ(store.read("Vantrell", "device_id").error(), CredentialError::not_found());
}

// Limits hold above every backend: a refused call never reaches the store.
TEST(CredentialStore, LimitsAreCheckedBeforeTheBackend) {
  struct Case {
    std::string service, entry, secret;
    std::optional<CredentialError> error;
  };
  const Case cases[] = {
      {"s", std::string(513, 'e'), "x", std::nullopt},
      {"s", std::string(514, 'e'), "x", CredentialError::too_long("user_name", 513)},
      {std::string(32767 - 2, 's'), "e", "x", std::nullopt},
      {std::string(32767 - 1, 's'), "e", "x", CredentialError::too_long("target_name", 32767)},
      // The secret's limit counts its UTF-16 form: 2 bytes per unit, 4 beyond the BMP.
      {"s", "e", std::string(1280, 'a'), std::nullopt},
      {"s", "e", std::string(1281, 'a'), CredentialError::too_long("password", 2560)},
      {"s", "e", repeat("€", 1280), std::nullopt},  // 3840 bytes of UTF-8
      {"s", "e", repeat("😀", 640), std::nullopt},
      {"s", "e", repeat("😀", 640) + "a", CredentialError::too_long("password", 2560)},
      {"s", "e", "\xc3\x28", CredentialError::bad_encoding()},
      {"s", "e", "\xed\xa0\x80", CredentialError::bad_encoding()},  // a lone surrogate
  };
  for (const auto& c : cases) {
    FakeCredentialStore store;
    auto written = store.write(c.service, c.entry, c.secret);
    if (c.error) {
      ASSERT_FALSE(written.ok()) << c.error->text();
      EXPECT_EQ(written.error(), *c.error);
      EXPECT_FALSE(store.stored(c.service, c.entry).has_value());
    } else {
      EXPECT_TRUE(written.ok()) << written.error().text();
      EXPECT_EQ(store.stored(c.service, c.entry), c.secret);
    }
  }
  FakeCredentialStore store;
  EXPECT_EQ(store.read("s", std::string(514, 'e')).error(),
            CredentialError::too_long("user_name", 513));
  EXPECT_EQ(store.remove("s", std::string(514, 'e')).error(),
            CredentialError::too_long("user_name", 513));
}

TEST(CredentialStore, SecretThatIsNotUtf8CannotBeRead) {
  FakeCredentialStore store;
  store.put_raw("Vantrell", "access_token", "\xff\xfe");
  EXPECT_EQ(store.read("Vantrell", "access_token").error().text(),
            "Password cannot be UTF-8 encoded");
}

TEST(CredentialStore, InjectedFailuresReachTheCaller) {
  FakeCredentialStore store;
  ASSERT_TRUE(store.write("Vantrell", "device_id", "kept").ok());
  store.fail(Op::Read, CredentialError::no_access("no session"));
  store.fail(Op::Write, CredentialError::failure("collection is locked"));
  store.fail(Op::Remove, CredentialError::failure("denied"));
  EXPECT_EQ(store.read("Vantrell", "device_id").error().text(),
            "Couldn't access platform secure storage: no session");
  EXPECT_EQ(store.write("Vantrell", "device_id", "new").error().text(),
            "Platform secure storage failure: collection is locked");
  EXPECT_FALSE(store.remove("Vantrell", "device_id").ok());
  EXPECT_EQ(store.stored("Vantrell", "device_id"), "kept");
  store.clear_failures();
  EXPECT_EQ(*store.read("Vantrell", "device_id"), "kept");
}

TEST(CredentialStore, FakeRestoresTheRealStoreWhenDone) {
  CredentialStore* real = &credential_store();
  {
    FakeCredentialStore fake;
    EXPECT_EQ(&credential_store(), &fake);
  }
  EXPECT_EQ(&credential_store(), real);
}

// Without a session bus the Secret Service cannot be reached at all.
TEST(SecretServiceStore, UnreachableServiceIsNoAccess) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vl-test-bus", 1);
  SecretServiceStore store;
  auto read = store.read("Vantrell", "device_id");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, CredentialError::Kind::NoStorageAccess) << read.error().text();
  EXPECT_EQ(store.write("Vantrell", "device_id", "x").error().kind,
            CredentialError::Kind::NoStorageAccess);
}

}  // namespace
}  // namespace vl::platform
