#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "db/activity_interval.h"
#include "fixtures.h"
#include "json/value.h"

namespace vl::records_test {
namespace {

using db::ActivityInterval;
using db::ActivityIntervalData;

// The keys in declaration order, for building array shapes.
const std::vector<std::string> kIntervalKeys = {"id",
                                                "session_id",
                                                "user_id",
                                                "device_id",
                                                "timestamp",
                                                "local_timestamp",
                                                "utc_timestamp",
                                                "timezone",
                                                "application_name",
                                                "window_title",
                                                "page_title",
                                                "url",
                                                "domain",
                                                "url_path",
                                                "activity_type",
                                                "category",
                                                "interval_duration",
                                                "active_duration",
                                                "idle_duration",
                                                "keystrokes",
                                                "mouse_clicks",
                                                "mouse_moves",
                                                "window_switches",
                                                "focus_score",
                                                "productivity_score",
                                                "distraction_level",
                                                "project_id",
                                                "project_name",
                                                "task_id",
                                                "task_name",
                                                "screenshot_path",
                                                "unusual_patterns",
                                                "tags",
                                                "notes",
                                                "synced_to_server",
                                                "sync_attempts",
                                                "last_sync_attempt",
                                                "created_at",
                                                "updated_at",
                                                "recovered"};

ActivityInterval tricky_interval() {
  ActivityInterval i = plain_interval();
  i.user_id = "42";
  i.window_title = "say \"hi\"\\ \t\x01/\xC3\xA9";
  i.page_title = "";
  i.url = "https://a.test/p?q=1";
  i.domain = "a.test";
  i.url_path = "/p";
  i.timestamp = std::numeric_limits<std::uint64_t>::max();
  i.keystrokes = std::numeric_limits<std::uint32_t>::max();
  i.focus_score = -0.0;
  i.productivity_score = 1e-7;
  i.distraction_level = 1e16;
  i.project_id = std::numeric_limits<std::uint64_t>::max();
  i.project_name = "P";
  i.task_id = 0;
  i.task_name = "T";
  i.screenshot_path = "/m/s.webp";
  i.unusual_patterns = {"rapid_clicks"};
  i.tags = {"a\"b", ""};
  i.notes = "partial_interval_on_stop";
  i.synced_to_server = true;
  i.sync_attempts = std::numeric_limits<std::uint32_t>::max();
  i.last_sync_attempt = 0;
  i.recovered = true;
  return i;
}

// An array shape of the first `count` values of `interval`.
std::string array_text(const ActivityInterval& interval, std::size_t count) {
  json::Value object = json::to_json_value(interval);
  json::Value::Array values;
  for (std::size_t k = 0; k < count; ++k)
    values.push_back(k < kIntervalKeys.size() ? *object.find(kIntervalKeys[k]) : json::Value(1));
  return json::dump(values);
}

TEST(ActivityIntervalRecord, WritesEveryKeyInOrderWithNullForAbsentValues) {
  EXPECT_EQ(db::serialize_activity_interval(plain_interval()), kPlainIntervalJson);
  EXPECT_EQ(db::serialize_activity_intervals({}), "[]");
  EXPECT_EQ(db::serialize_activity_intervals({plain_interval(), plain_interval()}),
            "[" + std::string(kPlainIntervalJson) + "," + std::string(kPlainIntervalJson) + "]");
}

TEST(ActivityIntervalRecord, WritesTrickyValues) {
  std::string text = db::serialize_activity_interval(tricky_interval());
  for (std::string_view part : {
           R"("user_id":"42")",
           R"("window_title":"say \"hi\"\\ \t\u0001/é")",
           R"("page_title":"")",
           R"("timestamp":18446744073709551615)",
           R"("keystrokes":4294967295)",
           R"("focus_score":-0.0,"productivity_score":1e-7,"distraction_level":1e+16)",
           R"("project_id":18446744073709551615,"project_name":"P","task_id":0)",
           R"("unusual_patterns":["rapid_clicks"],"tags":["a\"b",""])",
           R"("synced_to_server":true,"sync_attempts":4294967295,"last_sync_attempt":0)",
           R"("recovered":true})",
       }) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin " << text;
  }

  ActivityInterval not_finite = plain_interval();
  not_finite.focus_score = std::nan("");
  not_finite.productivity_score = INFINITY;
  not_finite.distraction_level = -INFINITY;
  EXPECT_NE(db::serialize_activity_interval(not_finite)
                .find(R"("focus_score":null,"productivity_score":null,"distraction_level":null)"),
            std::string::npos);
}

TEST(ActivityIntervalRecord, ReadsBackWhatItWrites) {
  for (const ActivityInterval& interval : {plain_interval(), tricky_interval()}) {
    auto back = db::parse_activity_interval(db::serialize_activity_interval(interval));
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(*back, interval);
    EXPECT_TRUE(std::signbit(back->focus_score) == std::signbit(interval.focus_score));
  }
}

TEST(ActivityIntervalRecord, ValueFormHasTheSameEntriesInByteOrder) {
  json::Value value = db::activity_interval_to_value(tricky_interval());
  ASSERT_TRUE(value.is_object());
  std::vector<std::string> keys;
  for (const auto& [k, v] : value.as_object()) keys.push_back(k);
  const std::vector<std::string> expected = {"active_duration",
                                             "activity_type",
                                             "application_name",
                                             "category",
                                             "created_at",
                                             "device_id",
                                             "distraction_level",
                                             "domain",
                                             "focus_score",
                                             "id",
                                             "idle_duration",
                                             "interval_duration",
                                             "keystrokes",
                                             "last_sync_attempt",
                                             "local_timestamp",
                                             "mouse_clicks",
                                             "mouse_moves",
                                             "notes",
                                             "page_title",
                                             "productivity_score",
                                             "project_id",
                                             "project_name",
                                             "recovered",
                                             "screenshot_path",
                                             "session_id",
                                             "sync_attempts",
                                             "synced_to_server",
                                             "tags",
                                             "task_id",
                                             "task_name",
                                             "timestamp",
                                             "timezone",
                                             "unusual_patterns",
                                             "updated_at",
                                             "url",
                                             "url_path",
                                             "user_id",
                                             "utc_timestamp",
                                             "window_switches",
                                             "window_title"};
  EXPECT_EQ(keys, expected);
  // Same values as the text form: parsing that text gives this very value.
  EXPECT_EQ(json::parse(db::serialize_activity_interval(tricky_interval())).value(), value);
  EXPECT_EQ(value.find("project_id")->type(), json::Value::Type::Unsigned);

  ActivityInterval nan = plain_interval();
  nan.focus_score = std::nan("");
  EXPECT_TRUE(db::activity_interval_to_value(nan).find("focus_score")->is_null());
  json::Value list = db::activity_intervals_to_value({plain_interval(), nan});
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list.as_array().size(), 2u);
}

struct ReadCase {
  const char* name;
  std::string text;
  std::string error;  // empty: reads
};

TEST(ActivityIntervalRecord, ReaderCases) {
  const std::string plain(kPlainIntervalJson);
  const ReadCase cases[] = {
      {"no recovered", replaced(plain, R"(,"recovered":false)", ""), ""},
      {"recovered null", replaced(plain, R"("recovered":false)", R"("recovered":null)"),
       "invalid type: null, expected a boolean"},
      {"optionals left out",
       replaced(replaced(replaced(plain, R"("user_id":null,)", ""), R"("url":null,)", ""),
                R"(,"notes":null)", ""),
       ""},
      {"no tags", replaced(plain, R"("tags":[],)", ""), "missing field `tags`"},
      {"no id nor tags", replaced(replaced(plain, R"("id":"i1",)", ""), R"("tags":[],)", ""),
       "missing field `id`"},
      {"tags twice", replaced(plain, R"("tags":[])", R"("tags":[],"tags":[])"),
       "duplicate field `tags`"},
      {"negative timestamp", replaced(plain, "1700000000,", "-1,"),
       "invalid value: integer `-1`, expected u64"},
      {"keystrokes over u32", replaced(plain, "120,", "4294967296,"),
       "invalid value: integer `4294967296`, expected u32"},
      {"timestamp real", replaced(plain, "1700000000,", "1.5,"),
       "invalid type: floating point `1.5`, expected u64"},
      {"score integer", replaced(plain, "0.85", "1"), ""},
      {"score null", replaced(plain, "0.85", "null"), "invalid type: null, expected f64"},
      {"unknown keys", replaced(plain, "{", R"({"org_id":"7","x":[{"y":null}],)"), ""},
      {"39 values", array_text(plain_interval(), 39), ""},
      {"38 values", array_text(plain_interval(), 38),
       "invalid length 38, expected struct ActivityInterval with 40 elements"},
      {"41 values", array_text(plain_interval(), 41), "trailing characters"},
      {"empty array", "[]", "invalid length 0, expected struct ActivityInterval with 40 elements"},
      {"string", R"("x")", R"(invalid type: string "x", expected struct ActivityInterval)"},
  };
  for (const ReadCase& c : cases) {
    auto r = db::parse_activity_interval(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
      ActivityInterval expected = plain_interval();
      if (std::string_view(c.name) == "score integer") expected.focus_score = 1.0;
      EXPECT_EQ(*r, expected) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
      EXPECT_EQ(r.error().line, 1u) << c.name;
    }
  }
}

// ---- upload form ----

json::Value upload_object() {
  return json::to_json_value(db::interval_to_upload(plain_interval()));
}

TEST(ActivityIntervalData, WritesThe35KeysWithoutSyncBookkeeping) {
  ActivityInterval stored = plain_interval();
  stored.synced_to_server = true;
  stored.sync_attempts = 3;
  stored.last_sync_attempt = 5;
  std::string expected(kPlainIntervalJson);
  expected = replaced(expected,
                      R"("synced_to_server":false,"sync_attempts":0,"last_sync_attempt":null,)"
                      R"("created_at":1700000001,"updated_at":1700000002,)",
                      "");
  EXPECT_EQ(json::write_json(db::interval_to_upload(stored)), expected);
}

TEST(ActivityIntervalData, ReadsTheCommandArgument) {
  const char* optional_keys[] = {"user_id",   "page_title",      "url",          "domain",
                                 "url_path",  "project_id",      "project_name", "task_id",
                                 "task_name", "screenshot_path", "notes",        "recovered"};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, json::Value>> set;
    std::vector<std::string> erase;
    std::string error;
  };
  const Case cases[] = {
      {"user id as text", {{"user_id", "42"}}, {}, R"(invalid type: string "42", expected i64)"},
      {"user id number", {{"user_id", 42}}, {}, ""},
      {"keystrokes real",
       {{"keystrokes", 3.0}},
       {},
       "invalid type: floating point `3.0`, expected i64"},
      {"score integer", {{"focus_score", 1}}, {}, ""},
      {"tags null", {{"tags", nullptr}}, {}, "invalid type: null, expected a sequence"},
      {"tags with a number",
       {{"tags", json::Value::Array{1}}},
       {},
       "invalid type: integer `1`, expected a string"},
      {"recovered null", {{"recovered", nullptr}}, {}, "invalid type: null, expected a boolean"},
      {"key in capitals", {{"ID", "i1"}}, {"id"}, "missing field `id`"},
      {"camel case key", {{"sessionId", "s1"}}, {"session_id"}, "missing field `session_id`"},
      {"three missing", {}, {"id", "timestamp", "tags"}, "missing field `id`"},
  };
  for (const Case& c : cases) {
    json::Value v = upload_object();
    for (const auto& [k, val] : c.set) v.as_object().insert_or_assign(k, val);
    for (const auto& k : c.erase) v.as_object().erase(k);
    auto r = json::read_json_value<ActivityIntervalData>(v);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().text(), c.error) << c.name;
    }
  }

  json::Value required = upload_object();
  for (const char* k : optional_keys) required.as_object().erase(k);
  EXPECT_EQ(required.as_object().size(), 23u);
  auto r = json::read_json_value<ActivityIntervalData>(required);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, db::interval_to_upload(plain_interval()));
  EXPECT_FALSE(r->recovered);
}

TEST(ActivityIntervalData, ArrayShapeAndOtherValues) {
  json::Value object = upload_object();
  auto array_of = [&](std::size_t n) {
    json::Value::Array a;
    std::size_t k = 0;
    for (const std::string& key : kIntervalKeys) {
      if (key == "synced_to_server" || key == "sync_attempts" || key == "last_sync_attempt" ||
          key == "created_at" || key == "updated_at")
        continue;
      if (k++ < n) a.push_back(*object.find(key));
    }
    while (a.size() < n) a.push_back(true);
    return json::Value(a);
  };
  EXPECT_TRUE(json::read_json_value<ActivityIntervalData>(array_of(35)).ok());
  auto r34 = json::read_json_value<ActivityIntervalData>(array_of(34));
  ASSERT_TRUE(r34.ok()) << r34.error().text();
  EXPECT_FALSE(r34->recovered);
  EXPECT_EQ(json::read_json_value<ActivityIntervalData>(array_of(33)).error().text(),
            "invalid length 33, expected struct ActivityIntervalData with 35 elements");
  EXPECT_EQ(json::read_json_value<ActivityIntervalData>(array_of(36)).error().text(),
            "invalid length 36, expected fewer elements in array");
  const std::pair<json::Value, const char*> others[] = {
      {json::Value("x"), R"(string "x")"},
      {json::Value(5), "integer `5`"},
      {json::Value(true), "boolean `true`"},
      {json::Value(), "null"},
  };
  for (const auto& [v, found] : others)
    EXPECT_EQ(json::read_json_value<ActivityIntervalData>(v).error().text(),
              fmt::format("invalid type: {}, expected struct ActivityIntervalData", found));
}

TEST(ActivityIntervalData, BuiltFromTheStoredRecord) {
  const std::pair<std::optional<std::string>, std::optional<std::int64_t>> user_ids[] = {
      {"-7", -7},
      {"+7", 7},
      {"42", 42},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"7a", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& [text, number] : user_ids) {
    ActivityInterval i = plain_interval();
    i.user_id = text;
    EXPECT_EQ(db::interval_to_upload(i).user_id, number) << text.value_or("<none>");
  }

  ActivityInterval i = tricky_interval();
  i.project_id = 12;
  ActivityIntervalData d = db::interval_to_upload(i);
  EXPECT_EQ(d.keystrokes, 4294967295);
  EXPECT_EQ(d.project_id, 12);
  EXPECT_EQ(d.task_id, 0);
  EXPECT_EQ(d.tags, i.tags);
  EXPECT_EQ(d.notes, i.notes);
  EXPECT_TRUE(d.recovered);
  ActivityInterval none = plain_interval();
  EXPECT_EQ(db::interval_to_upload(none).project_id, std::nullopt);
}

}  // namespace
}  // namespace vl::records_test
