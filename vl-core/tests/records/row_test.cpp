#include "json/row.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/activity_interval.h"
#include "db/break_records.h"
#include "db/browser_event.h"
#include "db/failed_interval.h"
#include "fixtures.h"
#include "schema_db.h"

namespace vl::records_test {
namespace {

TEST_F(Rows, IntervalRowReadsEveryColumnAsStored) {
  add_interval("a",
               ", keystrokes, focus_score, project_id, project_name, url, tags, "
               "unusual_patterns, synced_to_server, sync_attempts, last_sync_attempt, notes, "
               "recovered",
               ", 4294967297, 0.5, 12, 'P', 'https://a.test/', '[\"x\",\"y\"]', '[]', 2, "
               "-1, 9, 'n', 1");
  auto rows = read_all<db::ActivityIntervalRow>("SELECT * FROM activity_intervals");
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  const db::ActivityIntervalRow& row = rows->front();
  EXPECT_EQ(row.user_id, "42");
  EXPECT_EQ(row.org_id, "7");
  EXPECT_EQ(row.keystrokes, 4294967297);
  EXPECT_EQ(row.unusual_patterns, "[]");
  EXPECT_EQ(row.tags, R"(["x","y"])");
  EXPECT_EQ(row.synced_to_server, 2);
  EXPECT_EQ(row.project_id, 12);
  EXPECT_EQ(row.task_id, std::nullopt);
  EXPECT_EQ(row.page_title, std::nullopt);
  EXPECT_EQ(row.url, "https://a.test/");
  EXPECT_EQ(row.last_sync_attempt, 9);

  db::ActivityInterval interval = db::interval_from_row(row);
  EXPECT_EQ(interval.user_id, "42");
  EXPECT_EQ(interval.keystrokes, 1u);
  EXPECT_EQ(interval.sync_attempts, 4294967295u);
  EXPECT_TRUE(interval.synced_to_server);
  EXPECT_FALSE(interval.recovered);
  EXPECT_EQ(interval.tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(interval.unusual_patterns.empty());
  EXPECT_EQ(interval.project_id, 12u);
  EXPECT_EQ(interval.page_title, std::nullopt);
  EXPECT_EQ(interval.notes, "n");
  EXPECT_EQ(interval.timestamp, 1700000000u);
  EXPECT_EQ(interval.focus_score, 0.5);
}

TEST(IntervalFromRow, Conversions) {
  db::ActivityIntervalRow row;
  row.user_id = "";
  row.timestamp = -1;
  row.last_sync_attempt = -2;
  row.task_id = -3;
  row.mouse_moves = -1;
  row.synced_to_server = 0;
  EXPECT_EQ(db::interval_from_row(row).user_id, std::nullopt);
  EXPECT_EQ(db::interval_from_row(row).timestamp, 18446744073709551615u);
  EXPECT_EQ(db::interval_from_row(row).last_sync_attempt, 18446744073709551614u);
  EXPECT_EQ(db::interval_from_row(row).task_id, 18446744073709551613u);
  EXPECT_EQ(db::interval_from_row(row).mouse_moves, 4294967295u);
  EXPECT_FALSE(db::interval_from_row(row).synced_to_server);

  const std::pair<const char*, std::vector<std::string>> lists[] = {
      {R"(["a"])", {"a"}},
      {" [ \"a\" , \"b\" ]\n", {"a", "b"}},
      {"[]", {}},
      {"", {}},
      {"x", {}},
      {"[1]", {}},
      {R"({"a":"b"})", {}},
      {R"(["a"] x)", {}},
      {"null", {}},
  };
  for (const auto& [text, list] : lists) {
    row.tags = text;
    row.unusual_patterns = text;
    EXPECT_EQ(db::interval_from_row(row).tags, list) << text;
    EXPECT_EQ(db::interval_from_row(row).unusual_patterns, list) << text;
  }
}

TEST_F(Rows, IntervalRowFaults) {
  const char* select_without_org =
      "SELECT id, session_id, user_id, device_id, timestamp, local_timestamp, utc_timestamp, "
      "timezone, application_name, window_title, page_title, url, domain, url_path, "
      "activity_type, category, interval_duration, active_duration, idle_duration, keystrokes, "
      "mouse_clicks, mouse_moves, window_switches, focus_score, productivity_score, "
      "distraction_level, project_id, project_name, task_id, task_name, screenshot_path, "
      "unusual_patterns, tags, notes, synced_to_server, sync_attempts, last_sync_attempt, "
      "created_at, updated_at FROM activity_intervals";
  add_interval("a", "", "");
  EXPECT_EQ(read_all<db::ActivityIntervalRow>(select_without_org).error(),
            "no column found for name: org_id");

  // Two bad columns: the first in declaration order is named.
  exec("UPDATE activity_intervals SET keystrokes = 1.5, timestamp = 'abc'");
  std::string both = read_all<db::ActivityIntervalRow>("SELECT * FROM activity_intervals").error();
  EXPECT_TRUE(both.starts_with("error occurred while decoding column \"timestamp\": ")) << both;
  exec("UPDATE activity_intervals SET timestamp = 1");
  std::string one = read_all<db::ActivityIntervalRow>("SELECT * FROM activity_intervals").error();
  EXPECT_TRUE(one.starts_with("error occurred while decoding column \"keystrokes\": ")) << one;
  EXPECT_NE(one.find("REAL"), std::string::npos) << one;

  // A bad row fails the whole result, whichever rows came before it.
  exec("UPDATE activity_intervals SET keystrokes = 3");
  add_interval("b", ", page_title", ", x'ff'");
  EXPECT_FALSE(
      read_all<db::ActivityIntervalRow>("SELECT * FROM activity_intervals ORDER BY id").ok());
}

TEST_F(Rows, BrowserEventRowAndUploadForm) {
  exec(
      "INSERT INTO browser_events (id, session_id, user_id, org_id, timestamp, event_type, url, "
      "domain, page_title, duration, user_agent, referrer, viewport_width, viewport_height, "
      "scroll_depth, click_count, form_interactions, synced_to_server, created_at) VALUES "
      "('v1', 's1', '42', '7', 1700000000, 'visit', 'https://a.test/', 'a.test', 'A', 30, "
      "'', NULL, 4294967297, -1, 0.25, 2147483648, 3, 0, 1700000005)");
  exec(
      "INSERT INTO browser_events (id, session_id, timestamp, event_type, url, domain, "
      "page_title, created_at) VALUES ('v2', 's1', 1700000001, 'visit', 'u', 'd', 't', 1)");
  auto rows = read_all<db::BrowserEvent>("SELECT * FROM browser_events ORDER BY id");
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  const db::BrowserEvent& full = (*rows)[0];
  EXPECT_EQ(full.user_agent, "");
  EXPECT_EQ(full.referrer, std::nullopt);
  EXPECT_EQ(full.viewport_width, 4294967297);
  EXPECT_EQ(full.scroll_depth, 0.25);

  EXPECT_EQ(json::write_json(db::browser_event_to_upload(full)),
            R"({"id":"v1","session_id":"s1","timestamp":1700000000,"event_type":"visit",)"
            R"("url":"https://a.test/","domain":"a.test","page_title":"A","duration":30,)"
            R"("user_agent":"","referrer":null,"viewport_width":1,"viewport_height":-1,)"
            R"("scroll_depth":25.0,"click_count":-2147483648,"form_interactions":3})");
  EXPECT_EQ(json::write_json(db::browser_event_to_upload((*rows)[1])),
            R"({"id":"v2","session_id":"s1","timestamp":1700000001,"event_type":"visit",)"
            R"("url":"u","domain":"d","page_title":"t","duration":0,"user_agent":null,)"
            R"("referrer":null,"viewport_width":null,"viewport_height":null,)"
            R"("scroll_depth":null,"click_count":null,"form_interactions":null})");
  db::BrowserEventData data = db::browser_event_to_upload(full);
  EXPECT_EQ(data.created_at, 1700000005);
  EXPECT_FALSE(data.synced_to_server);

  db::BrowserEvent infinite = full;
  for (double depth : {INFINITY, -INFINITY, NAN}) {
    infinite.scroll_depth = depth;
    EXPECT_NE(
        json::write_json(db::browser_event_to_upload(infinite)).find(R"("scroll_depth":null)"),
        std::string::npos);
  }

  EXPECT_EQ(
      read_all<db::BrowserEvent>(
          "SELECT id, session_id, user_id, org_id, timestamp, event_type, url, domain, "
          "page_title, duration, user_agent, referrer, viewport_width, viewport_height, "
          "scroll_depth, click_count, form_interactions, synced_to_server FROM browser_events")
          .error(),
      "no column found for name: created_at");
}

constexpr std::string_view kFinishedBreaks =
    "SELECT id, session_id, user_id, org_id, break_type, reason, project_id, project_name, "
    "task_id, task_name, start_time, end_time, intended_duration_seconds, duration_seconds, "
    "was_auto_ended FROM breaks WHERE end_time IS NOT NULL AND synced_to_server = 0 "
    "ORDER BY start_time";

constexpr std::string_view kOpenBreak =
    "SELECT id, session_id, break_type, reason, project_id, project_name, task_id, task_name, "
    "start_time, intended_duration_seconds FROM breaks WHERE user_id = '42' AND end_time IS NULL "
    "ORDER BY start_time DESC LIMIT 1";

TEST_F(Rows, FinishedBreaksAndTheirUploadForm) {
  exec(
      "INSERT INTO breaks (id, session_id, user_id, org_id, break_type, start_time, "
      "intended_duration_seconds, end_time, duration_seconds, was_auto_ended, created_at) VALUES "
      "('b1', 's1', '42', '+7', 'Lunch', 100, 900, 1000, NULL, 2, 1), "
      "('b2', 's1', 'abc', '', 'Break', 200, 300, 500, 300, 0, 1)");
  exec(
      "UPDATE breaks SET reason = 'r', project_id = 5, project_name = 'P', task_id = -6, "
      "task_name = 'T' WHERE id = 'b2'");
  auto rows = read_all<db::BreakRecord>(kFinishedBreaks);
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].duration_seconds, 0);
  EXPECT_EQ((*rows)[0].was_auto_ended, 2);

  EXPECT_EQ(json::write_json(db::break_to_upload((*rows)[0])),
            R"({"id":"b1","session_id":"s1","user_id":42,"org_id":7,"break_type":"Lunch",)"
            R"("reason":null,"project_id":null,"project_name":null,"task_id":null,)"
            R"("task_name":null,"start_time":100,"end_time":1000,)"
            R"("intended_duration_seconds":900,"duration_seconds":0,"was_auto_ended":true})");
  EXPECT_EQ(json::write_json(db::break_to_upload((*rows)[1])),
            R"({"id":"b2","session_id":"s1","user_id":0,"org_id":0,"break_type":"Break",)"
            R"("reason":"r","project_id":5,"project_name":"P","task_id":-6,"task_name":"T",)"
            R"("start_time":200,"end_time":500,"intended_duration_seconds":300,)"
            R"("duration_seconds":300,"was_auto_ended":false})");

  exec("UPDATE breaks SET was_auto_ended = 4294967296 WHERE id = 'b2'");
  EXPECT_EQ(read_all<db::BreakRecord>(kFinishedBreaks).error(),
            "error occurred while decoding column \"was_auto_ended\": out of range integral type "
            "conversion attempted");
}

TEST(BreakToUpload, IdTexts) {
  const std::pair<const char*, std::int64_t> ids[] = {
      {"42", 42},
      {"+7", 7},
      {"-3", -3},
      {"", 0},
      {"abc", 0},
      {"+", 0},
      {"-", 0},
      {"9223372036854775808", 0},
      {"9223372036854775807", 9223372036854775807},
      {" 1", 0},
  };
  for (const auto& [text, number] : ids) {
    db::BreakRecord r;
    r.user_id = text;
    r.org_id = text;
    db::BreakData d = db::break_to_upload(r);
    EXPECT_EQ(d.user_id, number) << text;
    EXPECT_EQ(d.org_id, number) << text;
  }
}

TEST_F(Rows, OpenBreakIsTheLatestWithoutEnd) {
  auto none = read_all<db::OpenBreak>(kOpenBreak);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());

  exec(
      "INSERT INTO breaks (id, session_id, user_id, org_id, break_type, reason, project_id, "
      "start_time, intended_duration_seconds, created_at) VALUES "
      "('early', 's1', '42', '7', 'Break', NULL, NULL, 100, 600, 1), "
      "('late', 's1', '42', '7', 'Lunch', 'hungry', 9, 200, 1800, 1), "
      "('ended', 's1', '42', '7', 'Break', NULL, NULL, 300, 600, 1)");
  exec("UPDATE breaks SET end_time = 400 WHERE id = 'ended'");
  auto open = read_all<db::OpenBreak>(kOpenBreak);
  ASSERT_TRUE(open.ok()) << open.error();
  ASSERT_EQ(open->size(), 1u);
  db::OpenBreak expected{.id = "late",
                         .session_id = "s1",
                         .break_type = "Lunch",
                         .reason = "hungry",
                         .project_id = 9,
                         .project_name = std::nullopt,
                         .task_id = std::nullopt,
                         .task_name = std::nullopt,
                         .start_time = 200,
                         .intended_duration_seconds = 1800};
  EXPECT_EQ(open->front(), expected);
}

TEST_F(Rows, ParkedIntervalReadsBackAsTheSameInterval) {
  db::ActivityInterval interval = plain_interval();
  interval.tags = {"a"};
  std::string text = db::serialize_activity_interval(interval);
  auto insert = conn().prepare(
      "INSERT INTO failed_intervals (id, interval_json, first_failed_at, attempt_count, "
      "next_retry_at, created_at) VALUES (?, ?, 100, 1, 105, 100)");
  ASSERT_TRUE(insert.ok());
  insert->bind_all(interval.id, text);
  ASSERT_TRUE(insert->run().ok());

  auto rows = read_all<db::FailedInterval>("SELECT * FROM failed_intervals");
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front(), (db::FailedInterval{"i1", text, 100, 1, 105, 100}));
  auto back = db::parse_activity_interval(rows->front().interval_json);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, interval);
}

}  // namespace
}  // namespace vl::records_test
