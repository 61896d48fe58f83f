#include "activity/logger/metrics/metrics.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/console.h"

namespace vl::activity::logger {
namespace {

constexpr std::size_t kBufferCapacity = 10;

struct PatternBuffer {
  std::mutex mu;
  std::deque<PatternSample> samples;
};

PatternBuffer PATTERN_BUFFER;

std::uint32_t clamp_count(std::uint64_t count) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// Whether three neighbouring counts in a row are each within 10 % of the next, with some
// real activity among them.
bool is_consistent(std::span<const std::uint32_t> counts, std::uint32_t activity_floor,
                   std::uint32_t pair_floor) {
  if (std::none_of(counts.begin(), counts.end(),
                   [&](std::uint32_t v) { return v > activity_floor; })) {
    return false;
  }
  int run = 0;
  int longest = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) {
    std::uint64_t a = counts[i - 1];
    std::uint64_t b = counts[i];
    bool close = false;
    if (a > pair_floor && b > pair_floor) {
      double diff = a > b ? static_cast<double>(a - b) : static_cast<double>(b - a);
      close = diff / (static_cast<double>(a + b) * 0.5) * 100.0 <= 10.0;
    }
    run = close ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest >= 2;
}

constexpr std::array kPatternNames = {kUnusuallyHighClicks,           kUnusuallyHighKeystrokes,
                                      kLongPeriodClicksNoMoves,       kHighClicksRelativeToMoves,
                                      kLongPeriodKeyboardNoMouse,     kUnusuallyConsistentClicks,
                                      kUnusuallyConsistentKeystrokes, kUnusuallyConsistentMoves};

json::Value number_or_null(double v) {
  return std::isfinite(v) ? json::Value(v) : json::Value(nullptr);
}

}  // namespace

void clear_pattern_buffer() {
  {
    std::lock_guard lock(PATTERN_BUFFER.mu);
    PATTERN_BUFFER.samples.clear();
  }
  console::out("🔄 Pattern detection buffer cleared for new session");
}

void push_pattern_sample(std::uint64_t keystrokes, std::uint64_t clicks, std::uint64_t moves) {
  const std::int64_t now = platform::clock().now().seconds;
  PatternSample sample{static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0)),
                       clamp_count(keystrokes), clamp_count(clicks), clamp_count(moves)};
  std::lock_guard lock(PATTERN_BUFFER.mu);
  PATTERN_BUFFER.samples.push_back(sample);
  if (PATTERN_BUFFER.samples.size() > kBufferCapacity) PATTERN_BUFFER.samples.pop_front();
}

std::vector<PatternSample> pattern_buffer() {
  std::lock_guard lock(PATTERN_BUFFER.mu);
  return {PATTERN_BUFFER.samples.begin(), PATTERN_BUFFER.samples.end()};
}

std::vector<std::string> detect_unusual_patterns(std::uint64_t keystrokes, std::uint64_t clicks,
                                                 std::uint64_t moves) {
  std::vector<std::string> found;
  if (clicks > 150) found.emplace_back(kUnusuallyHighClicks);
  if (keystrokes > 900) found.emplace_back(kUnusuallyHighKeystrokes);
  if (clicks > 30) {
    if (moves < 5) {
      found.emplace_back(kLongPeriodClicksNoMoves);
    } else if (static_cast<double>(clicks) / static_cast<double>(moves) > 3.0) {
      found.emplace_back(kHighClicksRelativeToMoves);
    }
  }

  std::lock_guard lock(PATTERN_BUFFER.mu);
  const auto& samples = PATTERN_BUFFER.samples;
  const std::size_t n = samples.size();

  std::size_t typing_only = 0;
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
    if (it->keystrokes <= 500 || it->clicks != 0 || it->moves != 0) break;
    ++typing_only;
  }
  if (typing_only > 4) found.emplace_back(kLongPeriodKeyboardNoMouse);

  if (n > 2) {
    const std::size_t take = std::min<std::size_t>(n, 5);
    std::vector<std::uint32_t> k, c, m;
    for (std::size_t i = n - take; i < n; ++i) {
      k.push_back(samples[i].keystrokes);
      c.push_back(samples[i].clicks);
      m.push_back(samples[i].moves);
    }
    if (is_consistent(c, 15, 10)) found.emplace_back(kUnusuallyConsistentClicks);
    if (is_consistent(k, 20, 15)) found.emplace_back(kUnusuallyConsistentKeystrokes);
    if (is_consistent(m, 20, 15)) found.emplace_back(kUnusuallyConsistentMoves);
  }
  return found;
}

json::Value build_productivity_report(std::span<const ReportInterval> intervals) {
  const std::size_t n = intervals.size();
  double focus_sum = 0;
  double productivity_sum = 0;
  std::uint64_t total = 0;
  std::uint64_t productive = 0;
  std::uint64_t suspicious = 0;
  std::uint64_t deep_work = 0;
  std::map<std::string_view, std::uint64_t> per_app;
  for (const ReportInterval& i : intervals) {
    focus_sum += i.focus_score;
    productivity_sum += i.productivity_score;
    total += i.active_duration;
    if (i.activity_type == "productive") productive += i.active_duration;
    for (const std::string& pattern : i.unusual_patterns) {
      if (std::find(kPatternNames.begin(), kPatternNames.end(), pattern) != kPatternNames.end()) {
        ++suspicious;
      }
    }
    if (i.focus_score > 0.8 && i.active_duration > 900) ++deep_work;
    per_app[i.application_name] += i.active_duration;
  }
  const double focus = focus_sum / static_cast<double>(n);
  const double productivity = productivity_sum / static_cast<double>(n);
  const double ratio =
      total == 0 ? 0.0 : static_cast<double>(productive) / static_cast<double>(total);

  json::Value::Array insights, recommendations, warnings;
  if (focus > 0.8) {
    insights.emplace_back("Excellent focus maintained throughout the session");
  } else if (focus > 0.6) {
    insights.emplace_back("Good focus with some room for improvement");
  } else if (focus > 0.4) {
    insights.emplace_back("Moderate focus - consider reducing distractions");
    recommendations.emplace_back("Try the Pomodoro technique to improve focus");
  } else {
    warnings.emplace_back("Low focus detected - high distraction levels");
    recommendations.emplace_back("Consider blocking distracting websites and applications");
  }

  if (ratio > 0.8) {
    insights.emplace_back("High productivity ratio - excellent work session");
  } else if (ratio > 0.6) {
    insights.emplace_back("Good productivity with balanced activity mix");
  } else if (ratio > 0.4) {
    recommendations.emplace_back("Try to focus more on productive activities");
  } else {
    warnings.emplace_back("Low productivity ratio detected");
    recommendations.emplace_back(
        "Review your task priorities and eliminate non-essential activities");
  }

  if (suspicious > 0) {
    warnings.emplace_back(fmt::format(
        "Detected {} suspicious activity patterns that may indicate automation", suspicious));
  }

  if (deep_work > 3) {
    insights.emplace_back("Multiple deep work sessions detected - excellent concentration");
  } else if (deep_work == 0) {
    recommendations.emplace_back("Try to create longer uninterrupted work blocks for deep focus");
  }

  // Largest first; equal totals keep the names' order.
  std::vector<std::pair<std::string_view, std::uint64_t>> apps(per_app.begin(), per_app.end());
  std::stable_sort(apps.begin(), apps.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (apps.size() > 5) apps.resize(5);
  json::Value::Array top;
  for (const auto& [name, seconds] : apps) {
    top.emplace_back(json::Value::Array{json::Value(name), json::Value(seconds)});
  }

  json::Value::Object metrics{
      {"average_focus_score", number_or_null(focus)},
      {"average_productivity_score", number_or_null(productivity)},
      {"productivity_ratio", number_or_null(ratio)},
      {"total_active_time", total},
      {"productive_time", productive},
      {"deep_work_sessions", deep_work},
      {"suspicious_patterns", suspicious},
      {"intervals_analyzed", static_cast<std::uint64_t>(n)},
      {"top_applications", std::move(top)},
  };
  return json::Value::Object{
      {"insights", std::move(insights)},
      {"metrics", std::move(metrics)},
      {"recommendations", std::move(recommendations)},
      {"warnings", std::move(warnings)},
  };
}

}  // namespace vl::activity::logger
