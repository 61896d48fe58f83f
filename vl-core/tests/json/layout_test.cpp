// The reader takes the writers' own layout (compact, members in declared order, plain keys
// and ASCII text) on a short path and every other layout on the full one; both must give the
// same records and the same faults at the same positions.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace vl::json::testing {

struct Entry {
  std::string name;
  std::uint64_t count = 0;
  std::uint32_t small = 0;
  bool on = false;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  double score = 0;
  std::optional<std::uint64_t> parent;
  friend bool operator==(const Entry&, const Entry&) = default;
};
constexpr auto json_fields(Tag<Entry>) {
  using R = Entry;
  return record("Entry", field("name", &R::name), field("count", &R::count).alias("total"),
                field("small", &R::small), field("on", &R::on), field("note", &R::note),
                field("tags", &R::tags), field("score", &R::score), field("parent", &R::parent));
}

namespace {

TEST(JsonLayout, EveryLayoutReadsTheSameRecord) {
  const Entry want{"a \"b\" \xC3\xA9",
                   12345678901234567890u,
                   4294967295u,
                   true,
                   std::nullopt,
                   {"x", "a longer tag than sixteen bytes"},
                   0.5,
                   0};
  const char* texts[] = {
      // members out of order after an in-order start, an unknown member among them
      R"({"name":"a \"b\" é","count":12345678901234567890,"tags":["x","a longer tag than )"
      R"(sixteen bytes"],"small":4294967295,"extra":{"on":[1]},"on":true,"parent":0,)"
      R"("score":0.5,"note":null})",
      // whitespace around every token
      " {\n \"name\" : \"a \\\"b\\\" é\" ,\r\n\t\"count\":12345678901234567890 , \"small\" :"
      "4294967295,\"on\": true ,\"note\" :null, \"tags\" : [ \"x\" , \"a longer tag than "
      "sixteen bytes\" ] , \"score\" : 5e-1 , \"parent\" : 0 } ",
      // an alias, escaped key spellings, the optional note left out
      R"({"name":"a \"b\" \u00e9","total":12345678901234567890,"sm\u0061ll":4294967295,)"
      R"("on":true,"tags":["x","a longer tag than sixteen bytes"],"score":0.5,"parent":0})",
      // the array shape
      R"(["a \"b\" é",12345678901234567890,4294967295,true,null,["x","a longer tag than )"
      R"(sixteen bytes"],0.5,0])",
  };
  for (const char* text : texts) {
    auto got = read_json_text<Entry>(text);
    ASSERT_TRUE(got.ok()) << text << " -> " << got.error().text();
    EXPECT_EQ(*got, want) << text;
  }
  for (const std::string& written : {write_json(want), write_json_pretty(want)}) {
    auto got = read_json_text<Entry>(written);
    ASSERT_TRUE(got.ok()) << written << " -> " << got.error().text();
    EXPECT_EQ(*got, want) << written;
  }
}

TEST(JsonLayout, FaultsKeepTheirMessagesAndPositions) {
  struct Case {
    const char* text;
    const char* message;
    std::size_t line, column;
  } cases[] = {
      {R"({"name":"a","count":1,"name":"b"})", "duplicate field `name`", 1, 29},
      {R"({"name":"a","count":1,"total":2})", "duplicate field `count`", 1, 30},
      {R"({"name":"a","count":01})", "invalid number", 1, 22},
      {R"({"name":"a","count":-1})", "invalid value: integer `-1`, expected u64", 1, 22},
      {R"({"name":"a","count":1.5})", "invalid type: floating point `1.5`, expected u64", 1, 23},
      {R"({"name":"a","count":99999999999999999999})",
       "invalid type: floating point `1e+20`, expected u64", 1, 40},
      {R"({"name":"a","count":1,"small":4294967296})",
       "invalid value: integer `4294967296`, expected u32", 1, 40},
      {R"({"name":"a","count":1,"small":0,"on":tru})", "expected ident", 1, 41},
      {R"({"name":"a","count":1,"small":0,"on":null})", "invalid type: null, expected a boolean", 1,
       41},
      {R"({"name":"a","tags":["x",]})", "trailing comma", 1, 25},
      {R"({"name":"a","tags":["x" , ]})", "trailing comma", 1, 27},
      {R"({"name":"a","tags":["x" "y"]})", "expected `,` or `]`", 1, 25},
      {R"({"name":"a\u00"})", "unexpected end of hex escape", 1, 15},
      {"{\"name\":\"a\xFF\"}", "invalid unicode code point", 1, 11},
      {"{\"name\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string",
       1, 11},
      {R"({"name":"a",})", "trailing comma", 1, 13},
      {R"({"name":"a" "count":1})", "expected `,` or `}`", 1, 13},
      {R"({"name" "a"})", "expected `:`", 1, 9},
      {R"({"name":"a","count":1)", "EOF while parsing an object", 1, 21},
      {R"({"name":"a)", "EOF while parsing a string", 1, 10},
      {R"({"count":1})", "missing field `name`", 1, 11},
      {"{\n  \"name\": \"a\",\n  \"count\": 1,\n  \"small\": -2\n}",
       "invalid value: integer "
       "`-2`, expected u32",
       4, 13},
  };
  for (const auto& c : cases) {
    auto got = read_json_text<Entry>(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), (JsonError{c.message, c.line, c.column}))
        << c.text << " -> " << got.error().text();
  }
}

// Unsigned integers of every length up to the limits, and the spellings that are no integer.
TEST(JsonLayout, UnsignedIntegersOfEveryLength) {
  std::uint64_t value = 0;
  for (int digits = 1; digits <= 19; ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(digits % 10);
    auto got = read_json_text<std::uint64_t>(std::to_string(value));
    ASSERT_TRUE(got.ok()) << value;
    EXPECT_EQ(*got, value);
  }
  EXPECT_EQ(*read_json_text<std::uint64_t>("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(*read_json_text<std::uint32_t>("4294967295"), 4294967295u);
  struct Case {
    const char* text;
    const char* message;
    std::size_t column;
  } cases[] = {
      {"00000000", "invalid number", 2},
      {"1234567a", "trailing characters", 8},
      {"12345678.5", "invalid type: floating point `12345678.5`, expected u64", 10},
      {"123456789e1", "invalid type: floating point `1234567890.0`, expected u64", 11},
      {"18446744073709551616",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64", 20},
      {"-12345678", "invalid value: integer `-12345678`, expected u64", 9},
  };
  for (const auto& c : cases) {
    auto got = read_json_text<std::uint64_t>(c.text);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error(), (JsonError{c.message, 1, c.column}))
        << c.text << " -> " << got.error().text();
  }
  auto small = read_json_text<std::uint32_t>("4294967296");
  ASSERT_FALSE(small.ok());
  EXPECT_EQ(small.error().message, "invalid value: integer `4294967296`, expected u32");
}

// Short decimal fractions take a path of their own; every spelling reads as the nearest double.
TEST(JsonLayout, RealsReadAsTheNearestDouble) {
  const char* texts[] = {"0.1",
                         "-0.0",
                         "73.4",
                         "0.8125",
                         "0.30000000000000004",
                         "9007199254740992.0",
                         "9007199254740993.0",
                         "1234567890123456789.5",
                         "0.0000000000000000000001",
                         "0.00000000000000000000001",
                         "1.7976931348623157e308",
                         "-2.5E-3",
                         "5"};
  for (const char* text : texts) {
    auto got = read_json_text<double>(text);
    ASSERT_TRUE(got.ok()) << text;
    double want = std::strtod(text, nullptr);
    EXPECT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << text << " read as " << *got;
  }
}

// A list makes room for its records at the first one's length: lists whose first record is
// much shorter or longer than the rest read whole either way.
TEST(JsonLayout, ListsOfUnevenRecords) {
  std::vector<Entry> short_first(300);
  for (std::size_t i = 1; i < short_first.size(); ++i) {
    short_first[i].name = std::string(100 + i, 'n');
    short_first[i].tags.assign(i % 7, "tag");
    short_first[i].count = i;
  }
  std::vector<Entry> long_first(short_first.rbegin(), short_first.rend());
  for (const auto& list : {short_first, long_first, std::vector<Entry>(1)}) {
    auto got = read_json_text<std::vector<Entry>>(write_json(list));
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(*got, list);
  }
  auto bad = read_json_text<std::vector<Entry>>(R"([["a",1,2,true,null,[],0,null],{"name":"b"},)");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), (JsonError{"missing field `count`", 1, 43}));
}

}  // namespace
}  // namespace vl::json::testing
