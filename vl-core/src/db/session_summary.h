#pragma once

// The local form of a session's summary: the answer of end_current_session and the content of
// a session_summaries row (its three lists stored as JSON text).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/break_records.h"
#include "json/record.h"

namespace vl::db {

// A name (application or domain) and its active seconds.
using NamedSeconds = std::pair<std::string, std::uint64_t>;

struct SessionSummary {
  std::string session_id;
  std::optional<std::string> user_id;
  std::string device_id;
  std::string device_name;
  std::uint64_t start_time = 0;
  std::optional<std::uint64_t> end_time;
  std::uint64_t total_duration = 0;
  std::uint64_t active_time = 0;
  std::uint64_t idle_time = 0;
  std::uint64_t productive_time = 0;
  std::uint64_t distracting_time = 0;
  std::uint64_t neutral_time = 0;
  std::uint64_t total_break_time = 0;
  std::vector<BreakSession> break_sessions;
  std::uint64_t total_keystrokes = 0;
  std::uint64_t total_mouse_clicks = 0;
  std::uint64_t total_mouse_moves = 0;
  std::uint64_t total_window_switches = 0;
  double average_focus_score = 0;
  double average_productivity_score = 0;
  std::uint32_t intervals_count = 0;
  std::vector<NamedSeconds> top_applications;
  std::vector<NamedSeconds> top_websites;
  std::uint32_t unusual_patterns_detected = 0;
  bool synced_to_server = false;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;

  friend bool operator==(const SessionSummary&, const SessionSummary&) = default;
};

constexpr auto json_fields(json::Tag<SessionSummary>) {
  using R = SessionSummary;
  using json::field;
  return json::record(
      "SessionSummary", field("session_id", &R::session_id), field("user_id", &R::user_id),
      field("device_id", &R::device_id), field("device_name", &R::device_name),
      field("start_time", &R::start_time), field("end_time", &R::end_time),
      field("total_duration", &R::total_duration), field("active_time", &R::active_time),
      field("idle_time", &R::idle_time), field("productive_time", &R::productive_time),
      field("distracting_time", &R::distracting_time), field("neutral_time", &R::neutral_time),
      field("total_break_time", &R::total_break_time), field("break_sessions", &R::break_sessions),
      field("total_keystrokes", &R::total_keystrokes),
      field("total_mouse_clicks", &R::total_mouse_clicks),
      field("total_mouse_moves", &R::total_mouse_moves),
      field("total_window_switches", &R::total_window_switches),
      field("average_focus_score", &R::average_focus_score),
      field("average_productivity_score", &R::average_productivity_score),
      field("intervals_count", &R::intervals_count),
      field("top_applications", &R::top_applications), field("top_websites", &R::top_websites),
      field("unusual_patterns_detected", &R::unusual_patterns_detected),
      field("synced_to_server", &R::synced_to_server), field("created_at", &R::created_at),
      field("updated_at", &R::updated_at));
}

std::string serialize_session_summary(const SessionSummary& summary);
// The texts of the list columns top_applications, top_websites and break_sessions.
std::string serialize_named_seconds(const std::vector<NamedSeconds>& list);
std::string serialize_break_sessions(const std::vector<BreakSession>& list);

}  // namespace vl::db
