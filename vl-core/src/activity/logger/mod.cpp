#include "activity/logger/mod.h"

#include <span>
#include <utility>

#include "activity/logger/metrics/metrics.h"
#include "activity/logger/session.h"
#include "db/database.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "state/cells.h"

namespace vl::activity::logger {

namespace {

constexpr std::uint64_t kMaxIntervalSeconds = 120;

std::vector<db::ActivityInterval> copy_recent() { return *RECENT_INTERVALS->lock(); }

const char* productivity_rating(double mean) {
  if (mean > 0.7) return "High";
  if (mean > 0.4) return "Medium";
  return "Low";
}

const char* focus_rating(double mean) {
  if (mean > 0.7) return "Excellent";
  if (mean > 0.5) return "Good";
  if (mean > 0.3) return "Fair";
  return "Poor";
}

}  // namespace

SessionIdCell::SessionIdCell() : state::Guarded<std::string>(generate_session_id()) {}

Result<std::uint64_t> unix_now() {
  const std::int64_t seconds = platform::clock().now().seconds;
  if (seconds < 0) return Err{std::string("system clock reads before 1970-01-01")};
  return static_cast<std::uint64_t>(seconds);
}

Status<> init_activity_logger() {
  auto now = unix_now();
  if (!now) return Err{now.error()};
  SESSION_START_TIME.store(*now);
  CURRENT_SESSION_ID->lock()->clear();
  console::out("✅ Activity logger initialized");
  return ok_unit;
}

std::string get_current_session_id() { return *CURRENT_SESSION_ID->lock(); }

std::uint64_t current_interval_seconds() {
  if (!state::TRACKING_ACTIVE.load() || state::TRACKING_PAUSED.load()) return 0;
  std::uint64_t start = LAST_LOG_TIMESTAMP.load();
  if (start == 0) start = SESSION_START_TIME.load();
  if (start == 0) return 0;
  auto now = unix_now();
  if (!now || *now < start) return 0;
  return std::min(*now - start, kMaxIntervalSeconds);
}

void end_session_safely() {
  auto ended = end_current_session(db::try_db_pool());
  if (!ended) console::errf("❌ Failed to end session: {}", ended.error());
}

void remember_interval(db::ActivityInterval interval) {
  auto recent = RECENT_INTERVALS->lock();
  recent->push_back(std::move(interval));
  if (recent->size() > kRecentIntervalsCap) recent->erase(recent->begin());
}

Result<std::string> start_new_session(std::optional<std::string> user_id) {
  return start_session(db::try_db_pool(), std::move(user_id));
}

Result<db::SessionSummary> end_session_command() { return end_current_session(db::try_db_pool()); }

std::vector<db::ActivityInterval> get_recent_intervals() { return copy_recent(); }

json::Value get_session_stats() {
  std::string session_id = get_current_session_id();
  const std::uint64_t now = unix_now().value_or(0);
  const std::vector<db::ActivityInterval> recent = copy_recent();
  const std::uint64_t start = SESSION_START_TIME.load();

  std::uint64_t active = 0, idle = 0;
  double focus = 0, productivity = 0;
  for (const db::ActivityInterval& i : recent) {
    active += i.active_duration;
    idle += i.idle_duration;
    focus += i.focus_score;
    productivity += i.productivity_score;
  }
  if (!recent.empty()) {
    focus /= static_cast<double>(recent.size());
    productivity /= static_cast<double>(recent.size());
  }

  return json::Value::Object{
      {"average_focus_score", focus},
      {"average_productivity_score", productivity},
      {"current_session_id", std::move(session_id)},
      {"focus_rating", focus_rating(focus)},
      {"intervals_in_memory", static_cast<std::uint64_t>(recent.size())},
      {"last_activity", LAST_LOG_TIMESTAMP.load()},
      {"productivity_rating", productivity_rating(productivity)},
      {"recent_intervals", db::activity_intervals_to_value(recent)},
      {"session_duration", now > start ? now - start : std::uint64_t{0}},
      {"total_active_time", active},
      {"total_idle_time", idle},
  };
}

json::Value get_productivity_insights() {
  const std::vector<db::ActivityInterval> recent = copy_recent();
  if (recent.empty()) {
    return json::Value::Object{
        {"insights", json::Value::Array{"No activity data available yet"}},
        {"recommendations", json::Value::Array{"Start working to generate insights"}},
        {"warnings", json::Value::Array{}},
        {"metrics", json::Value::Object{}},
    };
  }
  return build_productivity_report(std::span<const db::ActivityInterval>(recent));
}

}  // namespace vl::activity::logger
