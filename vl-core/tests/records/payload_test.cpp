#include "sync/payload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/activity_interval.h"
#include "db/break_records.h"
#include "db/browser_event.h"
#include "db/session_summary.h"
#include "schema_db.h"
#include "state/time_tracking_data.h"
#include "testing/temp_dir.h"

namespace vl::records_test {
namespace {

sync::SessionSummaryData summary_data() {
  sync::SessionSummaryData s;
  s.session_id = "s1";
  s.user_id = 42;
  s.org_id = 7;
  s.user_email = "a@b.test";
  s.timezone = "Europe/Berlin";
  s.regular_payout_rate = 25.5;
  s.overtime_payout_rate = 38.25;
  s.device_id = "d1";
  s.device_name = "desk (Linux)";
  s.start_time = 1700000000;
  s.end_time = 1700003600;
  s.total_duration = 3600;
  s.active_time = 3000;
  s.idle_time = 600;
  s.productive_time = 2400;
  s.distracting_time = 300;
  s.neutral_time = 300;
  s.total_keystrokes = 120;
  s.total_mouse_clicks = 14;
  s.total_mouse_moves = 300;
  s.total_window_switches = 2;
  s.average_focus_score = 0.85;
  s.average_productivity_score = 1.0;
  s.intervals_count = 2;
  s.top_applications = {{"Code", 55}, {"Browser", 30}};
  s.top_websites = {{"docs.test", 30}};
  s.unusual_patterns_detected = 1;
  return s;
}

// The session's rows as the store keeps them, read back and turned into the upload body.
TEST_F(Rows, PayloadFromStoredRowsIsByteExact) {
  add_interval("i1",
               ", keystrokes, mouse_clicks, mouse_moves, window_switches, focus_score, "
               "productivity_score, distraction_level, project_id, project_name, "
               "unusual_patterns, sync_attempts, recovered",
               ", 120, 14, 300, 2, 0.85, 1.0, 0.0, 12, 'Apollo', '[\"rapid_clicks\"]', 1, 1");
  exec(
      "INSERT INTO activity_intervals (id, session_id, user_id, org_id, device_id, timestamp, "
      "local_timestamp, utc_timestamp, timezone, application_name, window_title, page_title, "
      "url, domain, url_path, activity_type, category, interval_duration, active_duration, "
      "idle_duration, keystrokes, focus_score, productivity_score, distraction_level, "
      "screenshot_path, tags, notes, created_at, updated_at) VALUES ('i2', 's1', '', '7', "
      "'d1', 1700000060, '2023-11-15T00:14:20+02:00', '2023-11-14T22:14:20+00:00', "
      "'Europe/Berlin', 'Browser', 'Docs', 'Docs', 'https://docs.test/a?b=1', 'docs.test', "
      "'/a', 'neutral', 'Reference', 30, 30, 0, 4294967295, 0.5, 0.25, 0.125, "
      "'/media/s.webp', '[\"a\",\"b\"]', 'partial_interval_on_stop', 1, 1)");
  exec(
      "INSERT INTO browser_events VALUES ('v1', 's1', '42', '7', 1700000010, 'visit', "
      "'https://docs.test/a?b=1', 'docs.test', 'Docs \"A\"', 45, 'UA/1.0', NULL, 1920, 1080, "
      "0.5, 3, NULL, 0, 1700000011, 0)");
  exec(
      "INSERT INTO breaks (id, session_id, user_id, org_id, break_type, reason, project_id, "
      "project_name, start_time, intended_duration_seconds, end_time, duration_seconds, "
      "was_auto_ended, created_at) VALUES ('b1', 's1', '42', '7', 'Lunch', 'food', 12, "
      "'Apollo', 1700000100, 900, 1700001000, 900, 0, 1)");

  auto intervals =
      read_all<db::ActivityIntervalRow>("SELECT * FROM activity_intervals ORDER BY timestamp");
  auto visits = read_all<db::BrowserEvent>("SELECT * FROM browser_events ORDER BY timestamp");
  auto breaks = read_all<db::BreakRecord>(
      "SELECT id, session_id, user_id, org_id, break_type, reason, project_id, project_name, "
      "task_id, task_name, start_time, end_time, intended_duration_seconds, duration_seconds, "
      "was_auto_ended FROM breaks ORDER BY start_time");
  ASSERT_TRUE(intervals.ok()) << intervals.error();
  ASSERT_TRUE(visits.ok()) << visits.error();
  ASSERT_TRUE(breaks.ok()) << breaks.error();

  sync::SyncPayload payload;
  for (auto& row : *intervals)
    payload.intervals.push_back(db::interval_to_upload(db::interval_from_row(std::move(row))));
  for (auto& row : *visits) payload.browser_events.push_back(db::browser_event_to_upload(row));
  for (auto& row : *breaks) payload.breaks.push_back(db::break_to_upload(row));
  payload.session_summary = summary_data();

  const char* data = std::getenv("VL_TEST_DATA");
  ASSERT_NE(data, nullptr) << "VL_TEST_DATA names the folder of the fixtures";
  std::string golden = testing::TempDir::read(std::filesystem::path(data) / "sync_payload.json");
  EXPECT_EQ(sync::serialize_sync_payload(payload), golden);
}

TEST(SyncPayload, EmptyListsAndTimeTracking) {
  sync::SyncPayload payload;
  payload.session_summary = summary_data();
  std::string text = sync::serialize_sync_payload(payload);
  EXPECT_TRUE(text.starts_with(R"({"intervals":[],"browser_events":[],"breaks":[],)"
                               R"("session_summary":{"session_id":"s1",)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"("unusual_patterns_detected":1},"time_tracking":null})")) << text;

  payload.time_tracking = json::Value();
  EXPECT_EQ(sync::serialize_sync_payload(payload), text);

  payload.time_tracking = state::time_tracking_data_to_value({});
  EXPECT_TRUE(sync::serialize_sync_payload(payload).ends_with(
      R"("time_tracking":{"daily_project_task_times":{},"total_project_times":{},)"
      R"("total_task_times":{}}})"));
}

TEST(SessionSummaryData, AbsentAndNegativeValues) {
  sync::SessionSummaryData s;
  s.user_id = -1;
  s.start_time = -5;
  s.average_focus_score = std::nan("");
  s.average_productivity_score = INFINITY;
  EXPECT_EQ(json::write_json(s),
            R"({"session_id":"","user_id":-1,"org_id":0,"user_email":null,"timezone":"",)"
            R"("regular_payout_rate":0.0,"overtime_payout_rate":0.0,"device_id":"",)"
            R"("device_name":"","start_time":-5,"end_time":null,"total_duration":0,)"
            R"("active_time":0,"idle_time":0,"productive_time":0,"distracting_time":0,)"
            R"("neutral_time":0,"total_keystrokes":0,"total_mouse_clicks":0,)"
            R"("total_mouse_moves":0,"total_window_switches":0,"average_focus_score":null,)"
            R"("average_productivity_score":null,"intervals_count":0,"top_applications":[],)"
            R"("top_websites":[],"unusual_patterns_detected":0})");
  s.user_id.reset();
  EXPECT_NE(json::write_json(s).find(R"("user_id":null,)"), std::string::npos);
}

TEST(SessionSummary, LocalFormAndListColumns) {
  db::SessionSummary s;
  s.session_id = "s1";
  s.device_id = "d1";
  s.device_name = "desk";
  s.start_time = 1700000000;
  s.total_duration = 60;
  s.active_time = 55;
  s.idle_time = 5;
  s.productive_time = 55;
  s.break_sessions = {{"Unknown", 1700000060, 1700000120, 60, std::nullopt},
                      {"Lunch", 1, 2, 1, "food"}};
  s.total_keystrokes = 18446744073709551615u;
  s.average_focus_score = std::nan("");
  s.average_productivity_score = 0.5;
  s.intervals_count = 4294967295u;
  s.top_applications = {{"Code", 55}, {"Term", 0}};
  s.created_at = 1;
  s.updated_at = 2;
  EXPECT_EQ(
      db::serialize_session_summary(s),
      R"({"session_id":"s1","user_id":null,"device_id":"d1","device_name":"desk",)"
      R"("start_time":1700000000,"end_time":null,"total_duration":60,"active_time":55,)"
      R"("idle_time":5,"productive_time":55,"distracting_time":0,"neutral_time":0,)"
      R"("total_break_time":0,"break_sessions":[{"break_type":"Unknown","start_time":1700000060,)"
      R"("end_time":1700000120,"duration":60,"reason":null},{"break_type":"Lunch",)"
      R"("start_time":1,"end_time":2,"duration":1,"reason":"food"}],)"
      R"("total_keystrokes":18446744073709551615,"total_mouse_clicks":0,"total_mouse_moves":0,)"
      R"("total_window_switches":0,"average_focus_score":null,"average_productivity_score":0.5,)"
      R"("intervals_count":4294967295,"top_applications":[["Code",55],["Term",0]],)"
      R"("top_websites":[],"unusual_patterns_detected":0,"synced_to_server":false,)"
      R"("created_at":1,"updated_at":2})");
  EXPECT_EQ(db::serialize_named_seconds(s.top_applications), R"([["Code",55],["Term",0]])");
  EXPECT_EQ(db::serialize_named_seconds({}), "[]");
  EXPECT_EQ(db::serialize_break_sessions({}), "[]");
  EXPECT_EQ(db::serialize_break_sessions({s.break_sessions[0]}),
            R"([{"break_type":"Unknown","start_time":1700000060,"end_time":1700000120,)"
            R"("duration":60,"reason":null}])");
}

}  // namespace
}  // namespace vl::records_test
