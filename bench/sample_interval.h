#pragma once

// A typical stored interval for the store and sync benchmarks: a minute of editing with a
// browser page, counts and scores filled.

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "db/activity_interval.h"

namespace vl::bench {

inline db::ActivityInterval sample_interval(std::int64_t n, std::string session_id) {
  db::ActivityInterval i;
  i.id = fmt::format("00000000-0000-4000-8000-{:012}", n);
  i.session_id = std::move(session_id);
  i.device_id = "device-1";
  i.timestamp = 1'700'000'000 + static_cast<std::uint64_t>(n) * 60;
  i.local_timestamp = "2023-11-14T22:13:20.123+01:00";
  i.utc_timestamp = "2023-11-14T21:13:20.123+00:00";
  i.timezone = "+01:00";
  i.application_name = "code";
  i.window_title = "interval.cpp - vantrell - Visual Editor";
  i.page_title = "Pull request #42";
  i.url = "https://git.example.test/org/repo/pull/42";
  i.domain = "git.example.test";
  i.url_path = "/org/repo/pull/42";
  i.activity_type = "work";
  i.category = "productive";
  i.interval_duration = 60;
  i.active_duration = 55;
  i.idle_duration = 5;
  i.keystrokes = 412;
  i.mouse_clicks = 37;
  i.mouse_moves = 1804;
  i.window_switches = 3;
  i.focus_score = 0.82;
  i.productivity_score = 0.9;
  i.distraction_level = 0.05;
  i.project_id = 7;
  i.project_name = "Agent";
  i.unusual_patterns = {"burst_typing"};
  i.tags = {"deep-work"};
  i.created_at = i.timestamp;
  i.updated_at = i.timestamp;
  return i;
}

}  // namespace vl::bench
