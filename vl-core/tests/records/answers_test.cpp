#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "activity/logger/archive/sync_status.h"
#include "auth/network/connectivity.h"
#include "commands_answers/update_info.h"
#include "fixtures.h"
#include "json/value.h"
#include "state/managed_states.h"
#include "state/time_tracking_data.h"
#include "state/tracking_settings.h"
#include "sync/config.h"
#include "testing/temp_dir.h"
#include "upload/legacy_queue.h"
#include "upload/response.h"

namespace vl::records_test {
namespace {

// ---- sync settings and statistics ----

constexpr std::string_view kConfigJson =
    R"({"api_base_url":"https://api.test","api_endpoint":"/upload","sync_interval_minutes":5,)"
    R"("batch_size":100,"max_retries":3,"retry_delay_seconds":30,"cleanup_days":7,)"
    R"("enabled":true,"parallel_uploads":2,"auth_method":"BearerToken"})";

TEST(SyncConfig, ReaderCases) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string(kConfigJson), ""},
      {replaced(kConfigJson, R"(,"auth_method":"BearerToken")", ""), "missing field `auth_method`"},
      {"{}", "missing field `api_base_url`"},
      {replaced(kConfigJson, "api_base_url", "apiBaseUrl"), "missing field `api_base_url`"},
      {replaced(kConfigJson, ":5,", ":5.0,"), "invalid type: floating point `5.0`, expected u64"},
      {replaced(kConfigJson, ":5,", ":-1,"), "invalid value: integer `-1`, expected u64"},
      {replaced(kConfigJson, ":100,", ":-1,"), "invalid value: integer `-1`, expected usize"},
      {replaced(kConfigJson, ":3,", ":4294967296,"),
       "invalid value: integer `4294967296`, expected u32"},
      {replaced(kConfigJson, ":7,", ":-1,"), ""},
      {replaced(kConfigJson, ":7,", ":9223372036854775808,"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {replaced(kConfigJson, "true", "null"), "invalid type: null, expected a boolean"},
      {replaced(kConfigJson, R"("/upload")", "null"), "invalid type: null, expected a string"},
      {replaced(kConfigJson, R"("BearerToken")", R"("bearertoken")"),
       "unknown variant `bearertoken`, expected `BearerToken` or `Cookie`"},
      {replaced(kConfigJson, R"("BearerToken")", R"({"Cookie":null})"), ""},
      {replaced(kConfigJson, R"("BearerToken")", R"({"Cookie":{}})"),
       "invalid type: map, expected unit"},
      {replaced(kConfigJson, R"("BearerToken")", "{}"),
       "invalid value: map, expected map with a single key"},
      {replaced(kConfigJson, R"("BearerToken")", R"({"Cookie":null,"BearerToken":null})"),
       "invalid value: map, expected map with a single key"},
      {replaced(kConfigJson, R"("BearerToken")", "null"),
       "invalid type: null, expected string or map"},
      {replaced(kConfigJson, "{", R"({"extra":[1,{"x":null}],"apiEndpoint":5,)"), ""},
      {R"(["u","/e",1,2,3,4,-5,false,6,"Cookie"])", ""},
      {R"(["u","/e",1,2,3,4,-5,false,6])",
       "invalid length 9, expected struct SyncConfig with 10 elements"},
      {R"("x")", R"(invalid type: string "x", expected struct SyncConfig)"},
  };
  for (const auto& [text, error] : cases) {
    auto r = sync::read_sync_config(json::parse(text).value());
    if (error.empty())
      EXPECT_TRUE(r.ok()) << text << ": " << r.error().text();
    else
      EXPECT_EQ(r.ok() ? "<read>" : r.error().text(), error) << text;
  }
  auto config = sync::read_sync_config(json::parse(kConfigJson).value());
  EXPECT_EQ(config->auth_method, sync::AuthMethod::BearerToken);
  EXPECT_EQ(config->batch_size, 100u);
  auto cookie = sync::read_sync_config(
      json::parse(replaced(kConfigJson, R"("BearerToken")", R"({"Cookie":null})")).value());
  EXPECT_EQ(cookie->auth_method, sync::AuthMethod::Cookie);
}

TEST(SyncStats, AnswerOrNull) {
  EXPECT_EQ(sync::serialize_sync_stats(std::nullopt), "null");
  sync::SyncStats s{.total_intervals = 10,
                    .total_browser_events = 4,
                    .total_sessions = 2,
                    .unsynced_intervals = 1,
                    .unsynced_browser_events = 0,
                    .unsynced_sessions = 1,
                    .last_sync = std::nullopt,
                    .is_online = true,
                    .is_syncing = false,
                    .sync_errors = 0,
                    .next_sync_in = -1};
  EXPECT_EQ(sync::serialize_sync_stats(s),
            R"({"total_intervals":10,"total_browser_events":4,"total_sessions":2,)"
            R"("unsynced_intervals":1,"unsynced_browser_events":0,"unsynced_sessions":1,)"
            R"("last_sync":null,"is_online":true,"is_syncing":false,"sync_errors":0,)"
            R"("next_sync_in":-1})");
  s.last_sync = "2023-11-14T22:13:20+00:00";
  EXPECT_NE(sync::serialize_sync_stats(s).find(R"("last_sync":"2023-11-14T22:13:20+00:00")"),
            std::string::npos);
}

// ---- media upload answer and legacy queue ----

constexpr std::string_view kAnswer =
    R"({"success":true,"data":{"id":5,"url":"https://cdn.test/x.webp","type":"image",)"
    R"("fileName":"x.webp","uploadedAt":1700000000}})";

TEST(UploadResponse, ReaderCases) {
  auto ok = upload::parse_upload_response(kAnswer);
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(*ok, (upload::UploadResponse{
                     true, {5, "https://cdn.test/x.webp", "image", "x.webp", 1700000000}}));

  const std::pair<std::string, std::string> cases[] = {
      {replaced(kAnswer, "true", "false"), ""},
      {replaced(kAnswer, ":5,", ":-2147483648,"), ""},
      {replaced(kAnswer, ":5,", ":2147483648,"),
       "invalid value: integer `2147483648`, expected i32"},
      {replaced(kAnswer, "1700000000", R"("1700000000")"),
       R"(invalid type: string "1700000000", expected i64)"},
      {replaced(kAnswer, "1700000000", "1.5"), "invalid type: floating point `1.5`, expected i64"},
      {replaced(kAnswer, "fileName", "file_name"), "missing field `fileName`"},
      {R"({"success":true})", "missing field `data`"},
      {"{}", "missing field `success`"},
      {R"({"success":true,"data":null})", "invalid type: null, expected struct MediaAsset"},
      {replaced(replaced(kAnswer, "{", R"({"request":{"id":"r"},)"), R"("type")",
                R"("size":3,"type")"),
       ""},
      {std::string(kAnswer) + " \n", ""},
      {std::string(kAnswer) + "x", "trailing characters"},
      {R"([true,[5,"https://cdn.test/x.webp","image","x.webp",1700000000]])", ""},
      {"[true]", "invalid length 1, expected struct UploadResponse with 2 elements"},
  };
  for (const auto& [text, error] : cases) {
    auto r = upload::parse_upload_response(text);
    if (error.empty())
      EXPECT_TRUE(r.ok()) << text << ": " << r.error().text();
    else
      EXPECT_EQ(r.ok() ? "<read>" : r.error().message, error) << text;
  }
  EXPECT_EQ(upload::parse_upload_response(R"({"success":true,"data":null})").error().text(),
            "invalid type: null, expected struct MediaAsset at line 1 column 27");
}

TEST(LegacyQueue, ReaderCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"[]", ""},
      {"{}", "invalid type: map, expected a sequence"},
      {R"([{"file_path":"/a"}])", ""},
      {R"([{"file_path":"/a","file_type":null}])", "invalid type: null, expected a string"},
      {R"([{"file_path":"/a","metadata":null}])", ""},
      {R"([{"file_path":"/a","metadata":{"tags":[1]}}])",
       "invalid type: integer `1`, expected a string"},
      {R"([["/a"]])", "invalid length 2, expected struct OldItem with 3 elements"},
      {R"([["/a","screenshot"]])", "invalid length 2, expected struct OldItem with 3 elements"},
      {"[[]]", "invalid length 0, expected struct OldItem with 3 elements"},
      {R"([["/a","screenshot",null]])", ""},
      {R"([["/a","s",[null,null,null,null,null,null]]])", ""},
      {R"([["/a","s",[null,null,null,null,null]]])",
       "invalid length 5, expected struct OldMeta with 6 elements"},
      {R"([{"file_path":"/a"},{"file_type":"x"}])", "missing field `file_path`"},
  };
  for (const auto& [text, error] : cases) {
    auto r = upload::parse_legacy_queue(text);
    if (error.empty())
      EXPECT_TRUE(r.ok()) << text << ": " << r.error().text();
    else
      EXPECT_EQ(r.ok() ? "<read>" : r.error().message, error) << text;
  }

  auto items = upload::parse_legacy_queue(
      R"([{"file_path":"/a","extra":1},)"
      R"({"file_path":"/b","file_type":"screenshot","metadata":{}},)"
      R"({"file_path":"/c","metadata":{"description":"d","tags":[],"app_name":"Code",)"
      R"("window_title":"w","structured_filename":"s.webp","user_id":"42"}},)"
      R"({"file_path":"/d","metadata":{"tags":null}}])");
  ASSERT_TRUE(items.ok()) << items.error().text();
  ASSERT_EQ(items->size(), 4u);
  EXPECT_EQ((*items)[0], (upload::OldItem{"/a", "", std::nullopt}));
  EXPECT_EQ((*items)[1], (upload::OldItem{"/b", "screenshot", upload::OldMeta{}}));
  EXPECT_EQ((*items)[2].metadata,
            (upload::OldMeta{"d", std::vector<std::string>{}, "Code", "w", "s.webp", "42"}));
  EXPECT_EQ((*items)[3].metadata->tags, std::nullopt);
}

// ---- archive bookkeeping ----

using activity::logger::SessionSyncInfo;
using activity::logger::SyncStatus;

TEST(SyncStatusFile, ExactIndentedLayout) {
  EXPECT_EQ(activity::logger::render_sync_status({}), "{\n  \"synced_sessions\": {}\n}");
  SyncStatus one;
  one.synced_sessions["s\"1"] = {-5, true, 10, 18446744073709551615u};
  std::string text = activity::logger::render_sync_status(one);
  EXPECT_EQ(text,
            "{\n"
            "  \"synced_sessions\": {\n"
            "    \"s\\\"1\": {\n"
            "      \"synced_at\": -5,\n"
            "      \"archived\": true,\n"
            "      \"intervals_count\": 10,\n"
            "      \"browser_events_count\": 18446744073709551615\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(activity::logger::parse_sync_status(text).value(), one);

  SyncStatus two = one;
  two.synced_sessions["b"] = {1, false, 0, 0};
  auto back = activity::logger::parse_sync_status(activity::logger::render_sync_status(two));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, two);
}

TEST(SyncStatusFile, ReaderCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "missing field `synced_sessions`"},
      {R"({"synced_sessions":[]})", "invalid type: sequence, expected a map"},
      {R"({"synced_sessions":{"s":{"synced_at":1,"archived":false,"intervals_count":-1,)"
       R"("browser_events_count":0}}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"synced_sessions":{"s":{"synced_at":1,"archived":1,"intervals_count":1,)"
       R"("browser_events_count":0}}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"synced_sessions":{"s":{"synced_at":1,"archived":true}}})",
       "missing field `intervals_count`"},
      {"[]", "invalid length 0, expected struct SyncStatus with 1 element"},
  };
  for (const auto& [text, error] : cases) {
    auto r = activity::logger::parse_sync_status(text);
    EXPECT_EQ(r.ok() ? "<read>" : r.error().message, error) << text;
  }
  auto twice = activity::logger::parse_sync_status(
      R"({"synced_sessions":{"s":{"synced_at":-1,"archived":false,"intervals_count":1,)"
      R"("browser_events_count":2},"s":[3,true,4,5]}})");
  ASSERT_TRUE(twice.ok()) << twice.error().text();
  EXPECT_EQ(twice->synced_sessions.at("s"), (SessionSyncInfo{3, true, 4, 5}));
}

TEST(SyncStatusFile, ReadAndWriteWholeFiles) {
  testing::TempDir dir;
  std::filesystem::path file = dir / "data" / "sync_status.json";
  auto missing = activity::logger::read_sync_status(file);
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_TRUE(missing->synced_sessions.empty());

  // No folder: the write fails and leaves nothing behind.
  SyncStatus status;
  status.synced_sessions["s1"] = {1700000000, false, 3, 4};
  EXPECT_FALSE(activity::logger::write_sync_status(file, status).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));

  std::filesystem::create_directories(dir / "data");
  dir.write("data/sync_status.json", "not json");
  EXPECT_EQ(activity::logger::read_sync_status(file).error(), "expected ident at line 1 column 2");

  ASSERT_TRUE(activity::logger::write_sync_status(file, status).ok());
  EXPECT_EQ(testing::TempDir::read(file), activity::logger::render_sync_status(status));
  EXPECT_EQ(activity::logger::read_sync_status(file).value(), status);
  status.synced_sessions.clear();
  ASSERT_TRUE(activity::logger::write_sync_status(file, status).ok());
  EXPECT_EQ(testing::TempDir::read(file), "{\n  \"synced_sessions\": {}\n}");
  std::vector<std::filesystem::path> entries(std::filesystem::directory_iterator(dir / "data"), {});
  EXPECT_EQ(entries, std::vector<std::filesystem::path>{file});

  // A folder in the way of the file: nothing is replaced.
  std::filesystem::path blocked = dir / "data" / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_FALSE(activity::logger::write_sync_status(blocked, status).ok());
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "blocked.tmp"));
}

// ---- command answers ----

TEST(CommandAnswers, FixedKeyOrders) {
  EXPECT_EQ(auth::network::serialize_connectivity_status(
                {false, false, std::nullopt, "No internet connection"}),
            R"({"is_online":false,"api_reachable":false,"response_time_ms":null,)"
            R"("error":"No internet connection"})");
  EXPECT_EQ(auth::network::serialize_connectivity_status({true, true, 12, std::nullopt}),
            R"({"is_online":true,"api_reachable":true,"response_time_ms":12,"error":null})");
  EXPECT_EQ(commands_answers::serialize_update_info({true, "1.0.8", "1.1.0", std::nullopt}),
            R"({"available":true,"current_version":"1.0.8","latest_version":"1.1.0",)"
            R"("release_notes":null})");
  EXPECT_EQ(state::serialize_tracking_settings(state::default_tracking_settings()),
            R"({"screenshot_frequency":0,"blur_screenshot":false,"call_timeout":false,)"
            R"("timeout":0,"shift_length":480,"video_recording_enabled":false,)"
            R"("organization_video_recording_enabled":false,)"
            R"("video_recording_chunk_size":"FIVE_MIN","video_recording_chunk_minutes":5})");
}

TEST(CommandAnswers, Selection) {
  state::ProjectState project;
  EXPECT_EQ(state::serialize_selection(*project.lock()), "null");
  *project.lock() = state::Selection{12, "Apollo \"A\""};
  EXPECT_EQ(state::serialize_selection(*project.lock()), R"({"id":12,"name":"Apollo \"A\""})");
}

TEST(CommandAnswers, TimeTrackingKeysComeInByteOrder) {
  EXPECT_EQ(json::dump(state::time_tracking_data_to_value({})),
            R"({"daily_project_task_times":{},"total_project_times":{},"total_task_times":{}})");
  state::TimeTrackingData data;
  data.daily_project_task_times["2024-01-10"][9][2] = 60;
  data.daily_project_task_times["2024-01-09"][10][1] = 30;
  data.total_project_times = {{9, 60}, {10, 30}};
  data.total_task_times[9] = {{2, 60}, {10, 5}};
  EXPECT_EQ(json::dump(state::time_tracking_data_to_value(data)),
            R"({"daily_project_task_times":{"2024-01-09":{"10":{"1":30}},)"
            R"("2024-01-10":{"9":{"2":60}}},"total_project_times":{"10":30,"9":60},)"
            R"("total_task_times":{"9":{"10":5,"2":60}}})");
}

}  // namespace
}  // namespace vl::records_test
