#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "activity/logger/metrics/metrics.h"
#include "db/activity_interval.h"

namespace vl::activity::logger {
namespace {

// A stand-in for the stored interval record: the report reads it by field name.
struct Interval {
  std::string application_name = "app";
  std::string activity_type = "neutral";
  std::int64_t active_duration = 0;
  double focus_score = 0;
  double productivity_score = 0;
  std::vector<std::string> unusual_patterns = {};
};

json::Value report(const std::vector<Interval>& intervals) {
  return build_productivity_report(std::span<const Interval>(intervals));
}

std::vector<std::string> texts(const json::Value& r, const char* list) {
  std::vector<std::string> out;
  for (const auto& v : r.find(list)->as_array()) out.push_back(v.as_string());
  return out;
}

bool has(const json::Value& r, const char* list, const std::string& text) {
  auto all = texts(r, list);
  return std::find(all.begin(), all.end(), text) != all.end();
}

const json::Value& metric(const json::Value& r, const char* name) {
  return *r.find("metrics")->find(name);
}

TEST(ProductivityReport, WholeReport) {
  std::vector<Interval> intervals = {
      {"Code.exe", "productive", 1200, 0.9, 0.8, {"unusually_high_clicks", "not_a_pattern"}},
      {"chrome.exe", "neutral", 300, 0.5, 0.4, {}},
  };
  EXPECT_EQ(
      json::dump(report(intervals)),
      R"({"insights":["Good focus with some room for improvement","Good productivity with balanced activity mix"],)"
      R"("metrics":{"average_focus_score":0.7,"average_productivity_score":0.6000000000000001,)"
      R"("deep_work_sessions":1,"intervals_analyzed":2,"productive_time":1200,)"
      R"("productivity_ratio":0.8,"suspicious_patterns":1,)"
      R"("top_applications":[["Code.exe",1200],["chrome.exe",300]],"total_active_time":1500},)"
      R"("recommendations":[],)"
      R"("warnings":["Detected 1 suspicious activity patterns that may indicate automation"]})");
}

TEST(ProductivityReport, FocusThresholds) {
  struct Case {
    double focus;
    const char* list;
    const char* text;
  };
  const Case cases[] = {
      {0.81, "insights", "Excellent focus maintained throughout the session"},
      {0.8, "insights", "Good focus with some room for improvement"},
      {0.61, "insights", "Good focus with some room for improvement"},
      {0.6, "insights", "Moderate focus - consider reducing distractions"},
      {0.6, "recommendations", "Try the Pomodoro technique to improve focus"},
      {0.4, "warnings", "Low focus detected - high distraction levels"},
      {0.4, "recommendations", "Consider blocking distracting websites and applications"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(has(report({{.focus_score = c.focus}}), c.list, c.text)) << c.focus << c.text;
  }
}

TEST(ProductivityReport, RatioThresholds) {
  struct Case {
    std::int64_t productive, other;
    const char* list;
    const char* text;
  };
  const Case cases[] = {
      {81, 19, "insights", "High productivity ratio - excellent work session"},
      {80, 20, "insights", "Good productivity with balanced activity mix"},
      {60, 40, "recommendations", "Try to focus more on productive activities"},
      {40, 60, "warnings", "Low productivity ratio detected"},
      {40, 60, "recommendations",
       "Review your task priorities and eliminate non-essential activities"},
      {0, 0, "warnings", "Low productivity ratio detected"},
  };
  for (const auto& c : cases) {
    auto r = report({{.activity_type = "productive", .active_duration = c.productive},
                     {.activity_type = "Productive", .active_duration = c.other}});
    EXPECT_TRUE(has(r, c.list, c.text)) << c.productive << " " << c.text;
  }
  auto idle = report({{.active_duration = 0}, {.active_duration = 0}});
  EXPECT_EQ(metric(idle, "productivity_ratio"), json::Value(0.0));
}

TEST(ProductivityReport, DeepWork) {
  auto deep = [](int count, std::int64_t seconds) {
    std::vector<Interval> v(static_cast<std::size_t>(count),
                            Interval{.active_duration = seconds, .focus_score = 0.81});
    v.push_back({.active_duration = 5000, .focus_score = 0.8});  // focus must exceed 0.8
    return report(v);
  };
  const char* many = "Multiple deep work sessions detected - excellent concentration";
  const char* none = "Try to create longer uninterrupted work blocks for deep focus";
  EXPECT_TRUE(has(deep(4, 901), "insights", many));
  EXPECT_EQ(metric(deep(4, 901), "deep_work_sessions"), json::Value(4));
  EXPECT_FALSE(has(deep(3, 901), "insights", many));
  EXPECT_FALSE(has(deep(3, 901), "recommendations", none));
  EXPECT_TRUE(has(deep(6, 900), "recommendations", none));
}

TEST(ProductivityReport, TopApplications) {
  std::vector<Interval> intervals;
  const char* apps[] = {"a", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 6; ++i) intervals.push_back({apps[i], "neutral", (i + 1) * 10});
  intervals.push_back({"a", "neutral", 100});  // summed per name: a = 110
  intervals.push_back({"A", "neutral", 1});    // names are not case-folded
  json::Value::Array expected = {
      json::Value::Array{"a", 110}, json::Value::Array{"f", 60}, json::Value::Array{"e", 50},
      json::Value::Array{"d", 40},  json::Value::Array{"c", 30},
  };
  EXPECT_EQ(metric(report(intervals), "top_applications"), json::Value(expected));

  EXPECT_EQ(metric(report({{"solo", "neutral", 7}}), "top_applications"),
            json::Value(json::Value::Array{json::Value::Array{"solo", 7}}));
}

TEST(ProductivityReport, SuspiciousCountsOnlyKnownNames) {
  auto r = report({{.unusual_patterns = {"unusually_high_clicks", "unusually_consistent_moves"}},
                   {.unusual_patterns = {"unusually_high_clicks", "Unusually_high_clicks", ""}}});
  EXPECT_EQ(metric(r, "suspicious_patterns"), json::Value(3));
  EXPECT_TRUE(
      has(r, "warnings", "Detected 3 suspicious activity patterns that may indicate automation"));
}

TEST(ProductivityReport, ScoreThatIsNotANumberIsNull) {
  auto r = report({{.focus_score = std::nan(""), .productivity_score = 0.5}});
  EXPECT_TRUE(metric(r, "average_focus_score").is_null());
  EXPECT_EQ(metric(r, "average_productivity_score"), json::Value(0.5));
}

TEST(ProductivityReport, ReadsTheStoredIntervalRecord) {
  db::ActivityInterval stored;
  stored.application_name = "Code.exe";
  stored.activity_type = "productive";
  stored.active_duration = 1000;
  stored.focus_score = 0.9;
  stored.productivity_score = 0.7;
  stored.unusual_patterns = {"unusually_high_keystrokes"};
  std::vector<db::ActivityInterval> stored_list(4, stored);

  std::vector<Interval> same(
      4, {"Code.exe", "productive", 1000, 0.9, 0.7, {"unusually_high_keystrokes"}});
  EXPECT_EQ(build_productivity_report(std::span<const db::ActivityInterval>(stored_list)),
            report(same));
}

}  // namespace
}  // namespace vl::activity::logger
