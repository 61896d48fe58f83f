#include "sync/summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "device/identity.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "state/current_user.h"
#include "state/uuid.h"

namespace vl::sync {

namespace {

constexpr std::size_t kTopListLength = 10;

// Fills the user fields from whoever is logged in now; a cell that cannot be read counts as
// nobody logged in.
void fill_user(SessionSummaryData& summary) {
  auto user = state::get_current_user();
  if (!user || !*user) {
    console::out("⚠️ Warning - No user context available for session summary");
    summary.user_id.reset();
    summary.org_id = 0;
    summary.user_email.reset();
    return;
  }
  const state::User& u = **user;
  summary.user_id = static_cast<std::int64_t>(u.user_id);
  summary.org_id = static_cast<std::int64_t>(u.organisation_id);
  if (!u.email.empty()) summary.user_email = u.email;
}

std::string host_name_or_unknown() { return device::get_host_name().value_or("unknown"); }

std::string local_offset_text() { return platform::format_local(platform::clock().now(), "%z"); }

// Adds up seconds per name; names with equal seconds keep the order they first appeared in.
class SecondsPerName {
 public:
  void add(const std::string& name, std::int64_t seconds) {
    auto [it, inserted] = index_.try_emplace(name, totals_.size());
    if (inserted) totals_.emplace_back(name, 0);
    totals_[it->second].second += seconds;
  }

  std::vector<NamedSecondsData> top(std::size_t n) && {
    std::stable_sort(totals_.begin(), totals_.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (totals_.size() > n) totals_.resize(n);
    return std::move(totals_);
  }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<NamedSecondsData> totals_;
};

}  // namespace

std::string short_session_id(std::string_view session_id) {
  if (session_id.empty()) return "N/A";
  if (session_id.size() <= 8) return std::string(session_id);
  return fmt::format("{}...", session_id.substr(0, 8));
}

SessionSummaryData create_empty_session_summary() {
  SessionSummaryData summary;
  fill_user(summary);
  summary.session_id = state::new_uuid_v4();
  summary.timezone = local_offset_text();
  summary.device_id = host_name_or_unknown();
  summary.device_name = host_name_or_unknown();
  summary.start_time = 0;
  summary.end_time = 0;
  return summary;
}

SessionSummaryData create_minimal_session_summary(
    std::string_view session_id, const std::vector<db::BrowserEventData>& browser_events) {
  console::outf("🔤 Creating minimal session summary for session: {}", short_session_id(session_id));
  SessionSummaryData summary;
  fill_user(summary);
  if (browser_events.empty()) {
    summary.start_time = platform::clock().now().seconds;
    summary.end_time = summary.start_time;
  } else {
    auto [first, last] =
        std::minmax_element(browser_events.begin(), browser_events.end(),
                            [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    summary.start_time = first->timestamp;
    summary.end_time = last->timestamp;
  }
  summary.total_duration = *summary.end_time - summary.start_time;
  summary.timezone = local_offset_text();
  summary.device_id = host_name_or_unknown();
  summary.device_name = host_name_or_unknown();
  summary.session_id = std::string(session_id);
  return summary;
}

SessionSummaryData create_session_summary(const std::vector<db::ActivityIntervalData>& intervals) {
  if (intervals.empty()) return create_empty_session_summary();

  SessionSummaryData summary;
  summary.session_id = intervals.front().session_id;
  if (summary.session_id.empty())
    console::out("⚠️ Warning - first interval has empty session_id");
  else
    console::outf("🔤 Creating session summary for session: {}",
                  short_session_id(summary.session_id));
  fill_user(summary);
  summary.device_id = host_name_or_unknown();
  summary.device_name = summary.device_id;
  summary.timezone = local_offset_text();

  std::int64_t start = intervals.front().timestamp;
  std::int64_t end = start;
  double focus_sum = 0;
  double productivity_sum = 0;
  SecondsPerName applications;
  SecondsPerName websites;
  for (const db::ActivityIntervalData& i : intervals) {
    start = std::min(start, i.timestamp);
    end = std::max(end, i.timestamp);
    summary.active_time += i.active_duration;
    summary.idle_time += i.idle_duration;
    summary.total_keystrokes += i.keystrokes;
    summary.total_mouse_clicks += i.mouse_clicks;
    summary.total_mouse_moves += i.mouse_moves;
    summary.total_window_switches += i.window_switches;
    focus_sum += i.focus_score;
    productivity_sum += i.productivity_score;
    if (i.productivity_score >= 0.7)
      summary.productive_time += i.active_duration;
    else if (i.productivity_score <= 0.3)
      summary.distracting_time += i.active_duration;
    else
      summary.neutral_time += i.active_duration;
    applications.add(i.application_name, i.active_duration);
    if (i.domain) websites.add(*i.domain, i.active_duration);
    summary.unusual_patterns_detected += static_cast<std::int64_t>(i.unusual_patterns.size());
  }
  const auto count = static_cast<std::int64_t>(intervals.size());
  summary.start_time = start;
  summary.end_time = end;
  summary.total_duration = end - start;
  summary.average_focus_score = focus_sum / static_cast<double>(count);
  summary.average_productivity_score = productivity_sum / static_cast<double>(count);
  summary.intervals_count = count;
  summary.top_applications = std::move(applications).top(kTopListLength);
  summary.top_websites = std::move(websites).top(kTopListLength);
  return summary;
}

Status<> validate_session_summary(std::string_view session_id,
                                  const std::vector<db::ActivityIntervalData>& intervals,
                                  const std::vector<db::BrowserEventData>& browser_events,
                                  const SessionSummaryData& summary) {
  if (summary.session_id != session_id)
    return Err{fmt::format("Session summary has wrong session_id: expected '{}', got '{}'",
                           session_id, summary.session_id)};
  for (std::size_t i = 0; i < intervals.size(); ++i)
    if (intervals[i].session_id != session_id)
      return Err{fmt::format("Interval {} has wrong session_id: expected '{}', got '{}'", i,
                             session_id, intervals[i].session_id)};
  for (std::size_t i = 0; i < browser_events.size(); ++i)
    if (browser_events[i].session_id != session_id)
      return Err{fmt::format("Browser event {} has wrong session_id: expected '{}', got '{}'", i,
                             session_id, browser_events[i].session_id)};
  console::outf("✅ Session ID consistency validated for session: {}", short_session_id(session_id));
  return ok_unit;
}

}  // namespace vl::sync
