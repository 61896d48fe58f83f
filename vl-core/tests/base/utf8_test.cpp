#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace vl::base {
namespace {

TEST(ToValidUtf8, KeepsValidTextAndReplacesEachBadSequence) {
  struct Case {
    std::string in, out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x8A", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x8A"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC3", fffd},  // cut short at the end
      {"\xE2\x80"
       "x",
       fffd + "x"},                                     // cut short before ASCII: one mark
      {"\xC0\xAF", fffd + fffd},                        // overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},             // UTF-16 surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
}

TEST(Utf16Length, CountsTwoUnitsBeyondTheBasicPlaneAndNothingForBadText) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"", 0},
      {"abc", 3},
      {"caf\xC3\xA9 \xE2\x82\xAC", 6},      // two- and three-byte forms: one unit each
      {"\xF0\x9F\x98\x80x", 3},             // beyond U+FFFF: a surrogate pair
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 3},  // U+FFFF and U+10FFFF
      {"ok\xC3", std::nullopt},             // cut short
      {"\xE0\x80\xAF", std::nullopt},       // overlong
      {"\xED\xB0\x80", std::nullopt},       // surrogate
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(utf16_length(text), units) << text;
}

TEST(Latin1ToUtf8, MapsEveryByteToItsCodePoint) {
  EXPECT_EQ(latin1_to_utf8("caf\xE9 \xFF"), "caf\xC3\xA9 \xC3\xBF");
}

}  // namespace
}  // namespace vl::base
