#include "activity/logger/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string_view>
#include <utility>

#include "activity/logger/file_storage.h"
#include "activity/logger/metrics/metrics.h"
#include "activity/logger/mod.h"
#include "db/activity_queries.h"
#include "device/identity.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "state/uuid.h"

namespace vl::activity::logger {

namespace {

constinit std::atomic<std::uint64_t> g_session_counter{0};
constexpr std::size_t kTopListLength = 10;

// Largest totals first; equal totals by name, so the answer does not depend on map order.
std::vector<db::NamedSeconds> top_list(const std::map<std::string, std::uint64_t>& totals) {
  std::vector<db::NamedSeconds> list(totals.begin(), totals.end());
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (list.size() > kTopListLength) list.resize(kTopListLength);
  return list;
}

db::SessionSummary empty_summary() {
  db::SessionSummary s;
  s.device_id = device::get_or_create_file_device_id();
  s.device_name = device::get_device_name_or_unknown();
  return s;
}

}  // namespace

std::string generate_session_id() {
  const std::string stamp = platform::local_compact_stamp(platform::clock().now());
  const std::uint64_t counter = g_session_counter.fetch_add(1);
  const std::string uuid = state::new_uuid_v4();
  return fmt::format("{}_{:04}_{}", stamp, counter, std::string_view(uuid).substr(0, 8));
}

Result<std::string> start_session(db::Pool* pool, std::optional<std::string> user_id) {
  std::string id = generate_session_id();
  auto now = unix_now();
  if (!now) return Err{now.error()};

  *CURRENT_SESSION_ID->lock() = id;
  SESSION_START_TIME.store(*now);
  LAST_LOG_TIMESTAMP.store(0);
  LAST_FLUSH_TIMESTAMP.store(0);
  SESSION_TAIL_FLUSHED.store(false);
  console::out("🔄 Reset LAST_LOG_TIMESTAMP for new session - first interval will be ~60s");
  RECENT_INTERVALS->lock()->clear();
  clear_pattern_buffer();
  console::outf("🚀 Started new session: {}", id);

  db::SessionSummary initial = empty_summary();
  initial.session_id = id;
  initial.user_id = std::move(user_id);
  initial.start_time = *now;
  initial.created_at = *now;
  initial.updated_at = *now;
  if (auto saved = store_session_summary(pool, initial); !saved) return Err{saved.error()};
  return id;
}

db::SessionSummary summarize_session(std::string session_id,
                                     const std::vector<db::ActivityInterval>& rows,
                                     std::uint64_t start, std::uint64_t end) {
  db::SessionSummary s = empty_summary();
  s.session_id = std::move(session_id);
  if (!rows.empty()) s.user_id = rows.front().user_id;
  s.start_time = start != 0 || rows.empty() ? start : rows.front().timestamp;
  s.end_time = end;
  s.total_duration = end >= s.start_time ? end - s.start_time : 0;

  std::map<std::string, std::uint64_t> applications, websites;
  double focus_sum = 0, productivity_sum = 0;
  std::uint64_t work_rows = 0;
  for (const db::ActivityInterval& row : rows) {
    s.unusual_patterns_detected += static_cast<std::uint32_t>(row.unusual_patterns.size());
    if (row.activity_type == "break") {
      s.total_break_time += row.interval_duration;
      s.break_sessions.push_back(db::BreakSession{
          .break_type = row.category.empty() ? std::string("Unknown") : row.category,
          .start_time = row.timestamp,
          .end_time = row.timestamp + row.interval_duration,
          .duration = row.interval_duration,
          .reason = row.notes,
      });
      continue;
    }
    ++work_rows;
    s.active_time += row.active_duration;
    s.idle_time += row.idle_duration;
    if (row.activity_type == "productive") s.productive_time += row.active_duration;
    if (row.activity_type == "distracting") s.distracting_time += row.active_duration;
    if (row.activity_type == "neutral") s.neutral_time += row.active_duration;
    s.total_keystrokes += row.keystrokes;
    s.total_mouse_clicks += row.mouse_clicks;
    s.total_mouse_moves += row.mouse_moves;
    s.total_window_switches += row.window_switches;
    focus_sum += row.focus_score;
    productivity_sum += row.productivity_score;
    applications[row.application_name] += row.active_duration;
    if (row.domain && !row.domain->empty()) websites[*row.domain] += row.active_duration;
  }
  if (work_rows > 0) {
    s.average_focus_score = finite_or_zero(focus_sum / static_cast<double>(work_rows));
    s.average_productivity_score =
        finite_or_zero(productivity_sum / static_cast<double>(work_rows));
  }
  s.intervals_count = static_cast<std::uint32_t>(rows.size());
  s.top_applications = top_list(applications);
  s.top_websites = top_list(websites);
  s.created_at = s.start_time;
  s.updated_at = end;
  return s;
}

Result<db::SessionSummary> end_current_session(db::Pool* pool) {
  std::string id = *CURRENT_SESSION_ID->lock();
  if (id.empty()) {
    console::out(
        "⚠️ end_current_session called but no active session — skipping duplicate end");
    return empty_summary();
  }

  std::uint64_t end = LAST_FLUSH_TIMESTAMP.load();
  if (end == 0) {
    auto now = unix_now();
    if (!now) return Err{now.error()};
    end = *now;
  }

  if (!pool) return Err{std::string(db::NoPool::kMessage)};
  auto rows = db::get_session_intervals(*pool, id);
  if (!rows) return Err{rows.error().display()};

  db::SessionSummary summary = summarize_session(id, *rows, SESSION_START_TIME.load(), end);
  if (auto saved = store_session_summary(pool, summary); !saved) return Err{saved.error()};

  LAST_LOG_TIMESTAMP.store(0);
  LAST_FLUSH_TIMESTAMP.store(0);
  SESSION_TAIL_FLUSHED.store(false);
  console::out("🔄 Reset LAST_LOG_TIMESTAMP after session end - next session will start fresh");
  CURRENT_SESSION_ID->lock()->clear();
  console::outf("✅ Ended session: {}", id);
  RECENT_INTERVALS->lock()->clear();
  return summary;
}

}  // namespace vl::activity::logger
