#include "json/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/value.h"
#include "print.h"

namespace vl::json {
namespace {

TEST(JsonSpelling, StringsEscapeOnlyQuotesBackslashesAndControls) {
  std::string out;
  append_string(out, "q\"b\\t\t\x01/\xC3\xA9\x7F\b\f\n\r\x1F");
  EXPECT_EQ(out, "\"q\\\"b\\\\t\\t\\u0001/\xC3\xA9\x7F\\b\\f\\n\\r\\u001f\"");
}

TEST(JsonSpelling, Reals) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {-2.5, "-2.5"},
      {12.34, "12.34"},
      {0.0123, "0.0123"},
      {2.5e20, "2.5e+20"},
      {1.5e-7, "1.5e-7"},
      {1.0 / 3, "0.3333333333333333"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(real_text(c.value), c.text) << c.text;
}

TEST(JsonSpelling, RealsReadBackExactly) {
  for (double v : {0.1, 1.0 / 3, 1e16, 1.5e-7, 5e-324, 1.7976931348623157e308, -123.456e-10}) {
    auto parsed = parse(real_text(v));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->as_real(), v);
  }
}

TEST(JsonSpelling, Integers) {
  std::string out;
  append_integer(out, std::uint64_t{18446744073709551615u});
  out += ' ';
  append_integer(out, std::int64_t{-9223372036854775807 - 1});
  out += ' ';
  append_integer(out, std::int64_t{0});
  EXPECT_EQ(out, "18446744073709551615 -9223372036854775808 0");
}

TEST(JsonValue, NumbersKeepTheirForm) {
  struct Case {
    const char* text;
    Value::Type type;
  } cases[] = {
      {"0", Value::Type::Unsigned},
      {"-0", Value::Type::Unsigned},
      {"18446744073709551615", Value::Type::Unsigned},
      {"18446744073709551616", Value::Type::Real},
      {"-9223372036854775808", Value::Type::Signed},
      {"-9223372036854775809", Value::Type::Real},
      {"5.0", Value::Type::Real},
      {"5e0", Value::Type::Real},
      {"1e-400", Value::Type::Real},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text;
    EXPECT_EQ(v->type(), c.type) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551616")->as_real(), 18446744073709551616.0);
  EXPECT_EQ(parse("-1e-400")->as_real(), 0.0);
}

TEST(JsonValue, ObjectsKeepOneMemberPerKeyInByteOrder) {
  auto v = parse(R"({"b":1,"a":[true,null,"x\u00e9\ud83d\ude00\/"],"B":{},"b":-2})");
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(dump(*v), "{\"B\":{},\"a\":[true,null,\"x\xC3\xA9\xF0\x9F\x98\x80/\"],\"b\":-2}");
  EXPECT_EQ(*v->find("b"), Value(-2));
  EXPECT_EQ(v->find("c"), nullptr);
}

TEST(JsonValue, IndentedLayout) {
  auto v = parse(R"({"a":{"b":[1,{}],"c":{}},"d":[]})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(dump_pretty(*v),
            "{\n  \"a\": {\n    \"b\": [\n      1,\n      {}\n    ],\n    \"c\": {}\n  },\n"
            "  \"d\": []\n}");
}

TEST(JsonSyntax, FaultsWithTheirPositions) {
  struct Case {
    std::string text;
    const char* message;
    std::size_t line, column;
  } cases[] = {
      {"", "EOF while parsing a value", 1, 0},
      {"   ", "EOF while parsing a value", 1, 3},
      {"\xEF\xBB\xBF{}", "expected value", 1, 1},
      {"[1,2", "EOF while parsing a list", 1, 4},
      {"[1,\n", "EOF while parsing a value", 2, 0},
      {"{\"a\":1", "EOF while parsing an object", 1, 6},
      {"{", "EOF while parsing an object", 1, 1},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"nul", "EOF while parsing a value", 1, 3},
      {"nulx", "expected ident", 1, 4},
      {"[tru]", "expected ident", 1, 5},
      {"True", "expected value", 1, 1},
      {"[x]", "expected value", 1, 2},
      {".5", "expected value", 1, 1},
      {"+1", "expected value", 1, 1},
      {"\"\\x\"", "invalid escape", 1, 3},
      {"01", "invalid number", 1, 2},
      {"-a", "invalid number", 1, 2},
      {"1.x", "invalid number", 1, 3},
      {"1e+x", "invalid number", 1, 4},
      {"1.", "EOF while parsing a value", 1, 2},
      {"1e400", "number out of range", 1, 5},
      {"-1.5e400", "number out of range", 1, 8},
      {"\"\\uD800\"", "lone leading surrogate in hex escape", 1, 8},
      {"\"\\uD800\\n\"", "lone leading surrogate in hex escape", 1, 9},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\uDC00\"", "invalid unicode code point", 1, 7},
      {"\"\\u12\"", "unexpected end of hex escape", 1, 6},
      {"\"a\xFF\"", "invalid unicode code point", 1, 3},
      {"\"\xED\xA0\x80\"", "invalid unicode code point", 1, 2},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"{1:2}", "key must be a string", 1, 2},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"[\n1\n,]", "trailing comma", 3, 2},
      {"1 x", "trailing characters", 1, 3},
      {"{}\n\n  x", "trailing characters", 3, 3},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.error(), (JsonError{c.message, c.line, c.column}))
        << c.text << " -> " << v.error().text();
  }
}

TEST(JsonSyntax, ErrorText) {
  EXPECT_EQ(parse("[1 2]").error().text(), "expected `,` or `]` at line 1 column 4");
  EXPECT_EQ((JsonError{"missing field `id`"}).text(), "missing field `id`");
}

TEST(JsonSyntax, NestingBudget) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(127)).ok());
  auto deep = parse(nested(128));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), (JsonError{"recursion limit exceeded", 1, 128}));
  // The budget is given back when a container closes.
  std::string siblings = "[" + nested(126) + "," + nested(126) + "]";
  EXPECT_TRUE(parse(siblings).ok());
}

TEST(JsonSyntax, LeadingAndTrailingWhitespace) {
  EXPECT_TRUE(parse(" \t\r\n{}\n").ok());
  EXPECT_FALSE(parse("\f{}").ok());
}

}  // namespace
}  // namespace vl::json
