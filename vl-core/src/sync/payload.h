#pragma once

// The body of one per-session activity upload and its session summary.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/activity_interval.h"
#include "db/break_records.h"
#include "db/browser_event.h"
#include "json/record.h"
#include "json/value.h"

namespace vl::sync {

using NamedSecondsData = std::pair<std::string, std::int64_t>;

// The upload form of a session's summary.
struct SessionSummaryData {
  std::string session_id;
  std::optional<std::int64_t> user_id;
  std::int64_t org_id = 0;
  std::optional<std::string> user_email;
  std::string timezone;
  double regular_payout_rate = 0;
  double overtime_payout_rate = 0;
  std::string device_id;
  std::string device_name;
  std::int64_t start_time = 0;
  std::optional<std::int64_t> end_time;
  std::int64_t total_duration = 0;
  std::int64_t active_time = 0;
  std::int64_t idle_time = 0;
  std::int64_t productive_time = 0;
  std::int64_t distracting_time = 0;
  std::int64_t neutral_time = 0;
  std::int64_t total_keystrokes = 0;
  std::int64_t total_mouse_clicks = 0;
  std::int64_t total_mouse_moves = 0;
  std::int64_t total_window_switches = 0;
  double average_focus_score = 0;
  double average_productivity_score = 0;
  std::int64_t intervals_count = 0;
  std::vector<NamedSecondsData> top_applications;
  std::vector<NamedSecondsData> top_websites;
  std::int64_t unusual_patterns_detected = 0;

  friend bool operator==(const SessionSummaryData&, const SessionSummaryData&) = default;
};

constexpr auto json_fields(json::Tag<SessionSummaryData>) {
  using R = SessionSummaryData;
  using json::field;
  return json::record(
      "SessionSummaryData", field("session_id", &R::session_id), field("user_id", &R::user_id),
      field("org_id", &R::org_id), field("user_email", &R::user_email),
      field("timezone", &R::timezone), field("regular_payout_rate", &R::regular_payout_rate),
      field("overtime_payout_rate", &R::overtime_payout_rate), field("device_id", &R::device_id),
      field("device_name", &R::device_name), field("start_time", &R::start_time),
      field("end_time", &R::end_time), field("total_duration", &R::total_duration),
      field("active_time", &R::active_time), field("idle_time", &R::idle_time),
      field("productive_time", &R::productive_time),
      field("distracting_time", &R::distracting_time), field("neutral_time", &R::neutral_time),
      field("total_keystrokes", &R::total_keystrokes),
      field("total_mouse_clicks", &R::total_mouse_clicks),
      field("total_mouse_moves", &R::total_mouse_moves),
      field("total_window_switches", &R::total_window_switches),
      field("average_focus_score", &R::average_focus_score),
      field("average_productivity_score", &R::average_productivity_score),
      field("intervals_count", &R::intervals_count),
      field("top_applications", &R::top_applications), field("top_websites", &R::top_websites),
      field("unusual_patterns_detected", &R::unusual_patterns_detected));
}

struct SyncPayload {
  std::vector<db::ActivityIntervalData> intervals;
  std::vector<db::BrowserEventData> browser_events;
  std::vector<db::BreakData> breaks;
  SessionSummaryData session_summary;
  std::optional<json::Value> time_tracking;  // written unchanged; null when absent

  friend bool operator==(const SyncPayload&, const SyncPayload&) = default;
};

constexpr auto json_fields(json::Tag<SyncPayload>) {
  using R = SyncPayload;
  using json::field;
  return json::record("SyncPayload", field("intervals", &R::intervals),
                      field("browser_events", &R::browser_events), field("breaks", &R::breaks),
                      field("session_summary", &R::session_summary),
                      field("time_tracking", &R::time_tracking));
}

// The request body: one compact JSON object.
std::string serialize_sync_payload(const SyncPayload& payload);

}  // namespace vl::sync
