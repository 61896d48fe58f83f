#include "platform/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "platform/fake/env.h"

namespace vl::platform {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

constexpr const char* kName = "VL_SEAMS_TEST_VALUE";

struct Utf8Case {
  const char* what;
  std::string value;
  bool valid;
};

const Utf8Case kUtf8Cases[] = {
    {"ascii", "plain text", true},
    {"empty", "", true},
    {"two to four bytes", "h\xc3\xa9llo \xe2\x9a\xa0\xef\xb8\x8f \xf0\x9f\x98\x80", true},
    {"highest code point", "\xf4\x8f\xbf\xbf", true},
    {"stray byte", "abc\xff", false},
    {"continuation byte alone", "\x80", false},
    {"overlong slash", "\xc0\xaf", false},
    {"overlong three bytes", "\xe0\x80\xaf", false},
    {"surrogate", "\xed\xa0\x80", false},
    {"above U+10FFFF", "\xf4\x90\x80\x80", false},
    {"cut short", "\xe2\x82", false},
    {"Latin-1 text", "caf\xe9", false},
};

TEST(Env, ValueThatIsNotUtf8CountsAsUnset) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(base::is_valid_utf8(c.value), c.valid);
    const std::optional<std::string> expected =
        c.valid ? std::optional<std::string>(c.value) : std::nullopt;

    // The real environment, written behind the seam's back.
    ::setenv(kName, c.value.c_str(), 1);
    EXPECT_EQ(SystemEnv().get(kName), expected);
    ::unsetenv(kName);

    FakeEnv fake(Vars{{kName, c.value}});
    EXPECT_EQ(env().get(kName), expected);
  }
}

TEST(Env, SystemEnvWritesTheProcessEnvironment) {
  SystemEnv real;
  real.set(kName, "one");
  ASSERT_NE(std::getenv(kName), nullptr);
  EXPECT_STREQ(std::getenv(kName), "one");
  EXPECT_EQ(real.get(kName), "one");
  real.unset(kName);
  EXPECT_EQ(std::getenv(kName), nullptr);
  EXPECT_EQ(real.get(kName), std::nullopt);
}

TEST(Env, FakeIsTheProcessEnvironmentWhileItLivesAndLeavesTheRealOneAlone) {
  ::unsetenv(kName);
  Env* real = &env();
  {
    FakeEnv fake(Vars{{"HOME", "/home/fake"}});
    EXPECT_EQ(&env(), &fake);
    EXPECT_EQ(env().get("HOME"), "/home/fake");
    EXPECT_EQ(env().get("PATH"), std::nullopt) << "a fake starts from nothing";
    env().set(kName, "x");
    EXPECT_EQ(env().get(kName), "x");
    EXPECT_EQ(std::getenv(kName), nullptr);
    {
      FakeEnv inner;
      EXPECT_EQ(env().get(kName), std::nullopt);
    }
    EXPECT_EQ(&env(), &fake) << "the outer fake comes back";
    env().unset(kName);
    EXPECT_EQ(env().get(kName), std::nullopt);
    env().unset(kName);  // unsetting what is not set is fine
  }
  EXPECT_EQ(&env(), real);
}

}  // namespace
}  // namespace vl::platform
