#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/value.h"

namespace vl::activity::logger {

// ---- Unusual input patterns ----

// One interval's input counts. Counts beyond 32 bits are held as the largest 32-bit value.
struct PatternSample {
  std::uint64_t timestamp = 0;  // Unix seconds when recorded; 0 before 1970
  std::uint32_t keystrokes = 0;
  std::uint32_t clicks = 0;
  std::uint32_t moves = 0;

  friend bool operator==(const PatternSample&, const PatternSample&) = default;
};

// The pattern names, in the order detection reports them.
inline constexpr std::string_view kUnusuallyHighClicks = "unusually_high_clicks";
inline constexpr std::string_view kUnusuallyHighKeystrokes = "unusually_high_keystrokes";
inline constexpr std::string_view kLongPeriodClicksNoMoves = "long_period_clicks_no_moves";
inline constexpr std::string_view kHighClicksRelativeToMoves = "high_clicks_relative_to_moves";
inline constexpr std::string_view kLongPeriodKeyboardNoMouse = "long_period_keyboard_no_mouse";
inline constexpr std::string_view kUnusuallyConsistentClicks = "unusually_consistent_clicks";
inline constexpr std::string_view kUnusuallyConsistentKeystrokes =
    "unusually_consistent_keystrokes";
inline constexpr std::string_view kUnusuallyConsistentMoves = "unusually_consistent_moves";

// PATTERN_BUFFER: the newest ten samples of the current logger session, oldest first.
// Empties it and says so on standard output (a logger session starts).
void clear_pattern_buffer();
// Appends a sample stamped with the current time, dropping the oldest beyond ten.
void push_pattern_sample(std::uint64_t keystrokes, std::uint64_t clicks, std::uint64_t moves);
// A copy of the buffer, oldest first.
std::vector<PatternSample> pattern_buffer();

// Names what looks automated in the current interval's counts and, through the buffer
// (which should already hold this interval), in the last intervals.
std::vector<std::string> detect_unusual_patterns(std::uint64_t keystrokes, std::uint64_t clicks,
                                                 std::uint64_t moves);

// ---- Productivity report ----

// What the report reads of one activity interval.
struct ReportInterval {
  std::string_view application_name;
  std::string_view activity_type;  // "productive", "distracting", "neutral"
  std::uint64_t active_duration = 0;
  double focus_score = 0;
  double productivity_score = 0;
  std::span<const std::string> unusual_patterns;
};

// The productivity-insights report over at least one interval: "insights",
// "recommendations", "warnings" and "metrics", members in key order.
json::Value build_productivity_report(std::span<const ReportInterval> intervals);

// The same over any interval record with the fields above.
template <typename Interval>
requires(!std::is_same_v<Interval, ReportInterval>) json::Value
    build_productivity_report(std::span<const Interval> intervals) {
  std::vector<ReportInterval> rows;
  rows.reserve(intervals.size());
  for (const Interval& i : intervals) {
    rows.push_back({i.application_name, i.activity_type,
                    static_cast<std::uint64_t>(i.active_duration), i.focus_score,
                    i.productivity_score, i.unusual_patterns});
  }
  return build_productivity_report(std::span<const ReportInterval>(rows));
}

}  // namespace vl::activity::logger
