#pragma once

// Records with known values shared by the tests, and helpers to edit JSON texts.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "db/activity_interval.h"
#include "json/error.h"

namespace vl::json {
inline void PrintTo(const JsonError& e, std::ostream* os) { *os << e.text(); }
}  // namespace vl::json

namespace vl::records_test {

// An interval as the logger makes it: no optional value, nothing synced.
inline db::ActivityInterval plain_interval() {
  db::ActivityInterval i;
  i.id = "i1";
  i.session_id = "s1";
  i.device_id = "d1";
  i.timestamp = 1700000000;
  i.local_timestamp = "2023-11-15T00:13:20+02:00";
  i.utc_timestamp = "2023-11-14T22:13:20+00:00";
  i.timezone = "Europe/Berlin";
  i.application_name = "Code";
  i.window_title = "main.cpp";
  i.activity_type = "productive";
  i.category = "Development";
  i.interval_duration = 60;
  i.active_duration = 55;
  i.idle_duration = 5;
  i.keystrokes = 120;
  i.mouse_clicks = 14;
  i.mouse_moves = 300;
  i.window_switches = 2;
  i.focus_score = 0.85;
  i.productivity_score = 1.0;
  i.distraction_level = 0.0;
  i.created_at = 1700000001;
  i.updated_at = 1700000002;
  return i;
}

inline constexpr std::string_view kPlainIntervalJson =
    R"({"id":"i1","session_id":"s1","user_id":null,"device_id":"d1","timestamp":1700000000,)"
    R"("local_timestamp":"2023-11-15T00:13:20+02:00","utc_timestamp":"2023-11-14T22:13:20+00:00",)"
    R"("timezone":"Europe/Berlin","application_name":"Code","window_title":"main.cpp",)"
    R"("page_title":null,"url":null,"domain":null,"url_path":null,"activity_type":"productive",)"
    R"("category":"Development","interval_duration":60,"active_duration":55,"idle_duration":5,)"
    R"("keystrokes":120,"mouse_clicks":14,"mouse_moves":300,"window_switches":2,)"
    R"("focus_score":0.85,"productivity_score":1.0,"distraction_level":0.0,"project_id":null,)"
    R"("project_name":null,"task_id":null,"task_name":null,"screenshot_path":null,)"
    R"("unusual_patterns":[],"tags":[],"notes":null,"synced_to_server":false,"sync_attempts":0,)"
    R"("last_sync_attempt":null,"created_at":1700000001,"updated_at":1700000002,)"
    R"("recovered":false})";

// `text` with the first `from` replaced by `to`; fails the test when `from` is not there.
inline std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

}  // namespace vl::records_test
