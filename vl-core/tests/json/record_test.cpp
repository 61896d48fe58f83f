#include "json/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/args.h"
#include "print.h"

namespace vl::json::testing {

struct Inner {
  std::int32_t id = 0;
  std::string name;
  friend bool operator==(const Inner&, const Inner&) = default;
};
constexpr auto json_fields(Tag<Inner>) {
  using R = Inner;
  return record("Inner", field("id", &R::id), field("name", &R::name));
}

// One field of every kind that records read.
struct Kinds {
  std::string text;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  std::uint64_t size = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  double real = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  std::optional<Inner> inner;
  std::map<std::string, Inner> by_name;
  bool recovered = false;
  friend bool operator==(const Kinds&, const Kinds&) = default;
};
constexpr auto json_fields(Tag<Kinds>) {
  using R = Kinds;
  return record("Kinds", field("text", &R::text), field("i64", &R::i64), field("u64", &R::u64),
                field("size", &R::size).size_count().alias("size_alias"), field("u32", &R::u32),
                field("i32", &R::i32), field("real", &R::real), field("flag", &R::flag),
                field("note", &R::note), field("tags", &R::tags), field("inner", &R::inner),
                field("by_name", &R::by_name), field("recovered", &R::recovered).fallback(false));
}

// A default before a field without one.
struct Item {
  std::string path;
  std::string type = "preset";
  std::optional<Inner> meta = Inner{1, "preset"};
  friend bool operator==(const Item&, const Item&) = default;
};
constexpr auto json_fields(Tag<Item>) {
  using R = Item;
  return record("Item", field("path", &R::path), field("type", &R::type).fallback(""),
                field("meta", &R::meta));
}

struct One {
  std::unordered_map<std::string, Inner> sessions;
};
constexpr auto json_fields(Tag<One>) { return record("One", field("sessions", &One::sessions)); }

enum class Auth { Bearer, Cookie };
constexpr auto json_cases(Tag<Auth>) {
  return cases(Case{"BearerToken", Auth::Bearer}, Case{"Cookie", Auth::Cookie});
}
enum class Abc { A, B, C };
constexpr auto json_cases(Tag<Abc>) {
  return cases(Case{"A", Abc::A}, Case{"B", Abc::B}, Case{"C", Abc::C});
}
enum class Only { X };
constexpr auto json_cases(Tag<Only>) { return cases(Case{"Only", Only::X}); }

struct Config {
  Auth auth = Auth::Cookie;
  std::optional<Abc> abc;
  std::vector<Only> only;
};
constexpr auto json_fields(Tag<Config>) {
  using R = Config;
  return record("Config", field("auth", &R::auth), field("abc", &R::abc), field("only", &R::only));
}

// Keys of several lengths, to check that keys are matched on every byte.
struct Keys {
  std::int64_t a = 0;
  std::int64_t four = 0;
  std::int64_t seven_7 = 0;
  std::int64_t a_fairly_long_key_name = 0;
};
constexpr auto json_fields(Tag<Keys>) {
  using R = Keys;
  return record("Keys", field("a", &R::a), field("four", &R::four), field("seven_7", &R::seven_7),
                field("a_fairly_long_key_name", &R::a_fairly_long_key_name));
}

// Holds a generic value, for the nesting budget.
struct Holder {
  Value v;
};
constexpr auto json_fields(Tag<Holder>) { return record("Holder", field("v", &Holder::v)); }

// Written only: pairs, integer-keyed maps, generic values.
struct Answer {
  std::pair<std::string, std::uint64_t> pair;
  std::map<std::uint64_t, std::map<std::uint64_t, std::uint64_t>> by_id;
  Value free;
  double score = 0;
  std::optional<std::int64_t> total;
};
constexpr auto json_fields(Tag<Answer>) {
  using R = Answer;
  return record("Answer", field("pair", &R::pair), field("by_id", &R::by_id),
                field("free", &R::free), field("score", &R::score), field("total", &R::total));
}

namespace {

const char* kFull =
    R"({"text":"a\"b\\c\u0001/é","i64":-9223372036854775808,"u64":18446744073709551615,)"
    R"("size":7,"u32":4294967295,"i32":-2147483648,"real":0.1,"flag":true,"note":null,)"
    R"("tags":[],"inner":[3,"x"],"by_name":{"k":{"name":"n","id":2}},"recovered":true})";

Kinds full() {
  Kinds k;
  k.text = "a\"b\\c\x01/\xC3\xA9";
  k.i64 = INT64_MIN;
  k.u64 = UINT64_MAX;
  k.size = 7;
  k.u32 = UINT32_MAX;
  k.i32 = INT32_MIN;
  k.real = 0.1;
  k.flag = true;
  k.tags = {};
  k.inner = Inner{3, "x"};
  k.by_name = {{"k", Inner{2, "n"}}};
  k.recovered = true;
  return k;
}

// Reads `text` both as JSON text and as a parsed value; the messages must agree.
template <typename T>
std::string both_fail(const std::string& text) {
  auto from_text = read_json_text<T>(text);
  if (from_text.ok()) return "<read>";
  auto parsed = parse(text);
  if (!parsed.ok()) return "<syntax>";
  auto from_value = read_json_value<T>(*parsed);
  if (from_value.ok()) return "<value read>";
  EXPECT_EQ(from_value.error().line, 0u);
  EXPECT_EQ(from_text.error().message, from_value.error().message) << text;
  return from_text.error().message;
}

TEST(JsonRecord, WritesEveryKeyInDeclarationOrderAndReadsBack) {
  Kinds k = full();
  std::string text = write_json(k);
  EXPECT_EQ(text,
            R"({"text":"a\"b\\c\u0001/é","i64":-9223372036854775808,"u64":18446744073709551615,)"
            R"("size":7,"u32":4294967295,"i32":-2147483648,"real":0.1,"flag":true,"note":null,)"
            R"("tags":[],"inner":{"id":3,"name":"x"},"by_name":{"k":{"id":2,"name":"n"}},)"
            R"("recovered":true})");
  auto back = read_json_text<Kinds>(text);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, k);
  auto from_mixed = read_json_text<Kinds>(kFull);
  ASSERT_TRUE(from_mixed.ok()) << from_mixed.error().text();
  EXPECT_EQ(*from_mixed, k);
  auto from_value = read_json_value<Kinds>(to_json_value(k));
  ASSERT_TRUE(from_value.ok()) << from_value.error().text();
  EXPECT_EQ(*from_value, k);
}

TEST(JsonRecord, AbsentOptionalsAndNonFiniteRealsAreNull) {
  Kinds k;
  k.real = std::nan("");
  std::string text = write_json(k);
  EXPECT_NE(text.find(R"("real":null,"flag":false,"note":null)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("inner":null)"), std::string::npos) << text;
  auto back = read_json_text<Kinds>(text);
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error().message, "invalid type: null, expected f64");
  k.real = 0;
  EXPECT_EQ(*read_json_text<Kinds>(write_json(k)), k);
}

TEST(JsonRecord, ValueKindFaults) {
  struct Case {
    const char* key;
    const char* value;
    const char* message;
  } cases[] = {
      {"text", "5", "invalid type: integer `5`, expected a string"},
      {"text", "null", "invalid type: null, expected a string"},
      {"text", "[1]", "invalid type: sequence, expected a string"},
      {"i64", "5.0", "invalid type: floating point `5.0`, expected i64"},
      {"i64", "5e0", "invalid type: floating point `5.0`, expected i64"},
      {"i64", R"("5")", R"(invalid type: string "5", expected i64)"},
      {"i64", R"("a\"b\\\u0001")", R"(invalid type: string "a\"b\\\u0001", expected i64)"},
      {"i64", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64", "-9223372036854775809",
       "invalid type: floating point `-9.223372036854776e+18`, expected i64"},
      {"u64", "-1", "invalid value: integer `-1`, expected u64"},
      {"u64", "18446744073709551616",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"u64", "1e2", "invalid type: floating point `100.0`, expected u64"},
      {"size", "-1", "invalid value: integer `-1`, expected usize"},
      {"size_alias", "true", "invalid type: boolean `true`, expected usize"},
      {"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"u32", "{}", "invalid type: map, expected u32"},
      {"i32", "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"i32", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"real", R"("1")", R"(invalid type: string "1", expected f64)"},
      {"real", "false", "invalid type: boolean `false`, expected f64"},
      {"flag", "1", "invalid type: integer `1`, expected a boolean"},
      {"flag", "null", "invalid type: null, expected a boolean"},
      {"note", "1", "invalid type: integer `1`, expected a string"},
      {"tags", "null", "invalid type: null, expected a sequence"},
      {"tags", "[\"a\",1]", "invalid type: integer `1`, expected a string"},
      {"tags", "{}", "invalid type: map, expected a sequence"},
      {"inner", "5", "invalid type: integer `5`, expected struct Inner"},
      {"inner", "[]", "invalid length 0, expected struct Inner with 2 elements"},
      {"inner", "[1]", "invalid length 1, expected struct Inner with 2 elements"},
      {"inner", R"({"id":1})", "missing field `name`"},
      {"by_name", "[]", "invalid type: sequence, expected a map"},
      {"by_name", R"({"k":null})", "invalid type: null, expected struct Inner"},
      {"recovered", "null", "invalid type: null, expected a boolean"},
  };
  for (const auto& c : cases) {
    std::string text = fmt::format(R"({{"{}":{}}})", c.key, c.value);
    EXPECT_EQ(both_fail<Kinds>(text), c.message) << text;
  }
}

TEST(JsonRecord, AcceptedValueForms) {
  auto k = read_json_text<Kinds>(
      R"({"text":"","i64":5,"u64":0,"size_alias":1,"u32":0,"i32":-1,"real":5,"flag":false,)"
      R"("note":"n","tags":["a"],"inner":{"name":"x","id":1,"extra":[{"deep":[1,2]}]},)"
      R"("by_name":{"a":[1,"x"],"a":[2,"y"]},"unknown":{"any":[null,true]}})");
  ASSERT_TRUE(k.ok()) << k.error().text();
  EXPECT_EQ(k->real, 5.0);
  EXPECT_EQ(k->size, 1u);
  EXPECT_EQ(k->note, "n");
  EXPECT_EQ(k->inner, (Inner{1, "x"}));
  EXPECT_EQ(k->by_name.at("a"), (Inner{2, "y"}));  // a repeated map key replaces
  EXPECT_FALSE(k->recovered);                      // its default
}

TEST(JsonRecord, DuplicateAndMissingFields) {
  const std::string rest = R"("u64":0,"u32":0,"i32":0,"real":0,"flag":true,"tags":[],"by_name":{})";
  // From text a key given twice fails even with equal values; a parsed value keeps the later.
  std::string twice = R"({"text":"a","text":"a","i64":1,"size":1,)" + rest + "}";
  EXPECT_EQ(read_json_text<Kinds>(twice).error().message, "duplicate field `text`");
  EXPECT_TRUE(read_json_value<Kinds>(*parse(twice)).ok());
  // A key and its alias are one field in both forms; the message names the first key.
  std::string aliased = R"({"text":"a","i64":1,"size_alias":1,"size":1,)" + rest + "}";
  EXPECT_EQ(both_fail<Kinds>(aliased), "duplicate field `size`");
  // The first missing field in declaration order is named.
  EXPECT_EQ(both_fail<Kinds>(R"({"i64":1,)" + rest + "}"), "missing field `text`");
  EXPECT_EQ(both_fail<Kinds>(R"({"text":"a",)" + rest + "}"), "missing field `i64`");
  // The first faulty member met: text order, or key byte order for a parsed value.
  std::string two_bad = R"({"u64":-1,"i64":"x"})";
  EXPECT_EQ(read_json_text<Kinds>(two_bad).error().message,
            "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read_json_value<Kinds>(*parse(two_bad)).error().message,
            R"(invalid type: string "x", expected i64)");
  // Key case matters: an unknown key is skipped.
  EXPECT_EQ(both_fail<Kinds>(R"({"Text":"a"})"), "missing field `text`");
}

TEST(JsonRecord, KeysMatchOnEveryByte) {
  auto keys = read_json_text<Keys>(R"({"a":1,"four":2,"seven_7":3,"a_fairly_long_key_name":4})");
  ASSERT_TRUE(keys.ok()) << keys.error().text();
  EXPECT_EQ(keys->a_fairly_long_key_name, 4);
  // Escaped spellings are the same key.
  EXPECT_TRUE(read_json_text<Keys>(R"({"\u0061":1,"fo\u0075r":2,"seven_7":3,)"
                                   R"("a_fairly_long_key_nam\u0065":4})")
                  .ok());
  const char* near_misses[] = {
      R"({"a":1,"four":2,"seven_7":3,"a_fairly_lonG_key_name":4})",
      R"({"a":1,"four":2,"seven_7":3,"a_fairly_long_key_namE":4})",
      R"({"a":1,"four":2,"seven_7":3,"A_fairly_long_key_name":4})",
      R"({"a":1,"four":2,"seven_7":3,"a_fairly_long_key_name_":4})",
      R"({"a":1,"four":2,"seven_7":3,"a_fairly_long_key_nam":4})",
  };
  for (const char* text : near_misses)
    EXPECT_EQ(both_fail<Keys>(text), "missing field `a_fairly_long_key_name`") << text;
  EXPECT_EQ(both_fail<Keys>(R"({"a":1,"foUr":2})"), "missing field `four`");
  EXPECT_EQ(both_fail<Keys>(R"({"a":1,"four":2,"seven_8":3})"), "missing field `seven_7`");
}

TEST(JsonRecord, OptionalAndDefaultedFieldsLeftOut) {
  auto item = read_json_text<Item>(R"({"path":"p"})");
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(*item, (Item{"p", "", std::nullopt}));
  EXPECT_EQ(*read_json_text<Item>(R"({"path":"p","meta":null})"), (Item{"p", "", std::nullopt}));
  EXPECT_EQ(*read_json_text<Item>(R"(["p","t",{"id":1,"name":"m"}])"),
            (Item{"p", "t", Inner{1, "m"}}));
}

TEST(JsonRecord, ArrayShapeLengths) {
  // Kinds has 13 fields, the last with a default.
  std::string twelve = R"(["t",1,2,3,4,5,6.5,true,null,["x"],[1,"i"],{"k":{"id":2,"name":"n"}})";
  auto k = read_json_text<Kinds>(twelve + "]");
  ASSERT_TRUE(k.ok()) << k.error().text();
  EXPECT_EQ(k->inner, (Inner{1, "i"}));
  EXPECT_FALSE(k->recovered);
  EXPECT_TRUE(read_json_text<Kinds>(twelve + ",true]")->recovered);

  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"[]", "invalid length 0, expected struct Kinds with 13 elements"},
      {R"(["t",1])", "invalid length 2, expected struct Kinds with 13 elements"},
      {R"(["p"])", "invalid length 2, expected struct Item with 3 elements"},
      {"[]", "invalid length 0, expected struct One with 1 element"},
  };
  EXPECT_EQ(both_fail<Kinds>(cases[0].text), cases[0].message);
  EXPECT_EQ(both_fail<Kinds>(cases[1].text), cases[1].message);
  EXPECT_EQ(both_fail<Item>(cases[2].text), cases[2].message);
  EXPECT_EQ(both_fail<One>(cases[3].text), cases[3].message);

  // One element too many.
  std::string fourteen = twelve + ",true,1]";
  EXPECT_EQ(read_json_text<Kinds>(fourteen).error(), (JsonError{"trailing characters", 1, 74}));
  EXPECT_EQ(read_json_text<Kinds>(twelve + ",true,]").error().message, "trailing comma");
  EXPECT_EQ(read_json_value<Kinds>(*parse(fourteen)).error().message,
            "invalid length 14, expected fewer elements in array");
  EXPECT_EQ(read_json_value<Inner>(*parse("[1,\"a\",[],{}]")).error().message,
            "invalid length 4, expected fewer elements in array");
}

TEST(JsonRecord, WholeRecordOfAnotherType) {
  struct Case {
    const char* text;
    const char* message;
    std::size_t column;
  } cases[] = {
      {"null", "invalid type: null, expected struct Inner", 4},
      {"true", "invalid type: boolean `true`, expected struct Inner", 4},
      {" 12", "invalid type: integer `12`, expected struct Inner", 3},
      {R"("x")", R"(invalid type: string "x", expected struct Inner)", 3},
      {"x", "expected value", 1},
      {"", "EOF while parsing a value", 0},
      {"{\"id\":1,\"name\":\"a\"}x", "trailing characters", 20},
      {"{\"id\":1,\"name\":\"a\",\"id\":2}", "duplicate field `id`", 24},
      {"{\"id\":1}", "missing field `name`", 8},
  };
  for (const auto& c : cases) {
    auto r = read_json_text<Inner>(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), (JsonError{c.message, 1, c.column}))
        << c.text << " -> " << r.error().text();
  }
  EXPECT_TRUE(read_json_text<Inner>("{\"id\":1,\"name\":\"a\"}\n").ok());
  EXPECT_EQ(read_json_value<Inner>(Value("x")).error(),
            (JsonError{R"(invalid type: string "x", expected struct Inner)"}));
}

TEST(JsonRecord, NestingBudgetCountsTheRecordButNotSkippedValues) {
  auto holder = [](int depth) {
    return R"({"v":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(read_json_text<Holder>(holder(126)).ok());
  EXPECT_EQ(read_json_text<Holder>(holder(127)).error().message, "recursion limit exceeded");
  std::string skipped = R"({"v":1,"skip":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
  EXPECT_TRUE(read_json_text<Holder>(skipped).ok());
  EXPECT_EQ(read_json_text<Holder>(R"({"v":1,"skip":[[1,]]})").error().message, "trailing comma");
  EXPECT_EQ(read_json_text<Holder>(R"({"v":1,"skip":{"a" 1}})").error().message, "expected `:`");
}

TEST(JsonRecord, Enumerations) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"auth":"bearertoken"})",
       "unknown variant `bearertoken`, expected `BearerToken` or `Cookie`"},
      {R"({"auth":{}})", "invalid value: map, expected map with a single key"},
      {R"({"auth":{"Cookie":null,"BearerToken":null}})",
       "invalid value: map, expected map with a single key"},
      // A second member fails the object before its first name or value is looked at.
      {R"({"auth":{"Bogus":null,"Cookie":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"auth":{"Cookie":1,"Zed":null}})", "invalid value: map, expected map with a single key"},
      {R"({"auth":{"Cookie":[{"deep":[]}],"Zed":{}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"auth":{"Cookie":{}}})", "invalid type: map, expected unit"},
      {R"({"auth":{"Cookie":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"auth":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"auth":null})", "invalid type: null, expected string or map"},
      {R"({"auth":[]})", "invalid type: sequence, expected string or map"},
      {R"({"auth":"Cookie","abc":"D"})", "unknown variant `D`, expected one of `A`, `B`, `C`"},
      {R"({"auth":"Cookie","abc":null,"only":["X"]})", "unknown variant `X`, expected `Only`"},
  };
  for (const auto& c : cases) EXPECT_EQ(both_fail<Config>(c.text), c.message) << c.text;

  auto config = read_json_text<Config>(R"({"auth":{"BearerToken":null},"abc":"C","only":[]})");
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(config->auth, Auth::Bearer);
  EXPECT_EQ(config->abc, Abc::C);
  auto arr = read_json_value<Config>(*parse(R"(["Cookie",{"B":null},["Only"]])"));
  ASSERT_TRUE(arr.ok()) << arr.error().text();
  EXPECT_EQ(arr->auth, Auth::Cookie);
  EXPECT_EQ(arr->only.size(), 1u);
}

TEST(JsonRecord, WrittenOnlyKindsAndGenericValue) {
  Answer a;
  a.pair = {"x", 1};
  a.by_id = {{9, {{2, 5}}}, {10, {}}};
  a.free = *parse(R"({"z":1,"a":[-1,1.5]})");
  a.score = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(write_json(a),
            R"({"pair":["x",1],"by_id":{"9":{"2":5},"10":{}},"free":{"a":[-1,1.5],"z":1},)"
            R"("score":null,"total":null})");
  // As a generic value every object lists its keys in byte order.
  EXPECT_EQ(dump(to_json_value(a)),
            R"({"by_id":{"10":{},"9":{"2":5}},"free":{"a":[-1,1.5],"z":1},"pair":["x",1],)"
            R"("score":null,"total":null})");
  Value v = to_json_value(Inner{-3, "n"});
  EXPECT_EQ(v.find("id")->type(), Value::Type::Signed);
  EXPECT_EQ(to_json_value(Inner{3, "n"}).find("id")->type(), Value::Type::Unsigned);
}

TEST(JsonRecord, IndentedLayout) {
  One one;
  one.sessions = {{"s\"1", Inner{1, "a"}}};
  EXPECT_EQ(write_json_pretty(one),
            "{\n  \"sessions\": {\n    \"s\\\"1\": {\n      \"id\": 1,\n      \"name\": \"a\"\n"
            "    }\n  }\n}");
  EXPECT_EQ(write_json_pretty(One{}), "{\n  \"sessions\": {}\n}");
  auto back = read_json_text<One>(write_json_pretty(one));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->sessions.at("s\"1"), (Inner{1, "a"}));
}

TEST(JsonRecord, ListsOfRecords) {
  std::vector<Inner> list{{1, "a"}, {2, "b"}};
  EXPECT_EQ(write_json(list), R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])");
  EXPECT_EQ(write_json(std::vector<Inner>{}), "[]");
  EXPECT_EQ(*read_json_text<std::vector<Inner>>(R"([[1,"a"],{"name":"b","id":2}])"), list);
}

TEST(JsonArgs, RequiredAndOptionalArguments) {
  Value args = *parse(R"({"interval":{"id":1,"name":"a"},"bad":{"id":"1"},"none":null})");
  auto got = arg<Inner>(args, "store", "interval");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, (Inner{1, "a"}));
  EXPECT_EQ(
      arg<Inner>(args, "store", "missing").error(),
      "invalid args `missing` for command `store`: command store missing required key missing");
  EXPECT_EQ(arg<Inner>(args, "store", "bad").error(),
            R"(invalid args `bad` for command `store`: invalid type: string "1", expected i32)");
  EXPECT_EQ(arg<Inner>(args, "store", "none").error(),
            "invalid args `none` for command `store`: invalid type: null, expected struct Inner");
  EXPECT_FALSE(optional_arg<Inner>(args, "login", "none")->has_value());
  EXPECT_FALSE(optional_arg<Inner>(args, "login", "missing")->has_value());
  EXPECT_EQ(optional_arg<Inner>(args, "login", "interval")->value(), (Inner{1, "a"}));
  EXPECT_EQ(optional_arg<Inner>(Value(Value::Object{{"user", Value(5)}}), "login", "user").error(),
            "invalid args `user` for command `login`: invalid type: integer `5`, expected struct "
            "Inner");
  EXPECT_EQ(*arg<std::uint64_t>(*parse(R"({"n":5})"), "c", "n"), 5u);
}

}  // namespace
}  // namespace vl::json::testing
