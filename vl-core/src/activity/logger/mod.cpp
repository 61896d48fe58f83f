#include "activity/logger/mod.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "activity/classify/browser_page.h"
#include "activity/classify/classify.h"
#include "activity/classify/lower.h"
#include "activity/logger/browser.h"
#include "activity/logger/file_storage.h"
#include "activity/logger/metrics/metrics.h"
#include "activity/logger/session.h"
#include "activity/window/active_window.h"
#include "base/utf8.h"
#include "cleanup/services.h"
#include "device/identity.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/desktop/device_use.h"
#include "platform/desktop/idle.h"
#include "platform/local_time.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/periods.h"

namespace vl::activity::logger {

namespace {

constexpr std::uint64_t kMaxIntervalSeconds = 120;
constexpr std::string_view kClockBefore1970 = "system clock reads before 1970-01-01";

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

// ---- What the tick and the flush share ----

std::mutex g_capture_mu;
SuspiciousCapture g_capture;  // guarded by g_capture_mu

struct Scores {
  double focus = 0;
  double productivity = 0;
  double distraction = 0;
};

Scores score_interval(std::string_view activity_type, std::uint64_t keystrokes,
                      std::uint64_t clicks) {
  double base = 0.5, weight = 0.4, distraction = 0.3;  // neutral
  if (activity_type == "productive") {
    base = 0.8, weight = 0.8, distraction = 0.1;
  } else if (activity_type == "distracting") {
    base = 1.0 - 0.9, weight = 0.1, distraction = 0.8;
  }
  double focus = base;
  if (keystrokes > 50) focus += 0.2;
  if (keystrokes > 200) focus += 0.1;
  if (clicks > 20) focus += 0.1;
  focus = std::clamp(focus, 0.0, 1.0);
  const double productivity = std::clamp((focus + weight) * 0.5, 0.0, 1.0);
  return {finite_or_zero(focus), finite_or_zero(productivity), distraction};
}

// Idle seconds of the interval (start, now] of `duration` seconds. Without a last input from
// the counters the desktop's idle time counts.
std::uint64_t interval_idle(std::optional<std::uint64_t> last_input, std::uint64_t start,
                            std::uint64_t now, std::uint64_t duration) {
  if (!last_input || *last_input == 0) {
    return std::min(platform::desktop::system_idle_seconds(), duration);
  }
  if (*last_input <= start) return duration;
  return std::min(now > *last_input ? now - *last_input : 0, duration);
}

std::optional<std::string> valid_text(std::optional<std::string> text) {
  if (text) text = base::to_valid_utf8(*text);
  return text;
}

// What one interval measured, before it is stamped.
struct Measured {
  std::string id;
  std::string session_id;
  std::optional<std::string> user_id;
  platform::UnixTime at;  // the tick's or the flush's time
  std::uint64_t start = 0;
  std::uint64_t duration = 0;
  std::uint64_t idle = 0;
  bool on_call = false;
  window::InputCounters counts;
  window::ActiveWindow window;
  std::optional<state::Selection> project;
  std::optional<state::Selection> task;
  std::vector<std::string> patterns;
};

// The window's classification and page, the scores and the time texts around the measures.
db::ActivityInterval assemble_interval(Measured m) {
  const classify::Classification kind =
      classify::classify_activity(m.window.app_name, m.window.title);
  classify::BrowserPage page = classify::current_browser_page(m.window.app_name, m.window.title);
  const Scores scores = score_interval(kind.activity_type, m.counts.keystrokes, m.counts.clicks);
  const std::uint64_t now = static_cast<std::uint64_t>(m.at.seconds);

  db::ActivityInterval i;
  i.id = std::move(m.id);
  i.session_id = std::move(m.session_id);
  i.user_id = std::move(m.user_id);
  i.device_id = device::get_or_create_file_device_id();
  i.timestamp = m.start;
  i.local_timestamp = platform::rfc3339_local(m.at);
  i.utc_timestamp = platform::rfc3339_utc(m.at);
  i.timezone = platform::utc_offset_text(platform::clock().utc_offset_seconds(m.at.seconds));
  i.application_name = std::move(m.window.app_name);
  i.window_title = std::move(m.window.title);
  i.page_title = valid_text(std::move(page.page_title));
  i.url = valid_text(std::move(page.url));
  i.domain = valid_text(std::move(page.domain));
  i.url_path = valid_text(std::move(page.url_path));
  i.activity_type = kind.activity_type;
  i.category = kind.category;
  i.interval_duration = m.duration;
  i.active_duration = m.duration - m.idle;
  i.idle_duration = m.idle;
  i.keystrokes = static_cast<std::uint32_t>(m.counts.keystrokes);
  i.mouse_clicks = static_cast<std::uint32_t>(m.counts.clicks);
  i.mouse_moves = static_cast<std::uint32_t>(m.counts.moves);
  i.focus_score = scores.focus;
  i.productivity_score = scores.productivity;
  i.distraction_level = scores.distraction;
  if (m.project) {
    i.project_id = m.project->id;
    i.project_name = std::move(m.project->name);
  }
  if (m.task) {
    i.task_id = m.task->id;
    i.task_name = std::move(m.task->name);
  }
  i.unusual_patterns = std::move(m.patterns);
  if (m.on_call) i.tags = {"on_call"};
  i.created_at = now;
  i.updated_at = now;
  return i;
}

// Idle time with the call check: a call in progress makes the whole interval active.
void measure_idle(Measured& m, std::optional<std::uint64_t> last_input) {
  const auto now = static_cast<std::uint64_t>(m.at.seconds);
  m.idle = interval_idle(last_input, m.start, now, m.duration);
  if (m.idle > 0 && platform::desktop::is_call_device_in_use()) {
    m.idle = 0;
    m.on_call = true;
  }
}

std::vector<std::string> unusual_patterns(const window::InputCounters& counts) {
  push_pattern_sample(counts.keystrokes, counts.clicks, counts.moves);
  return detect_unusual_patterns(counts.keystrokes, counts.clicks, counts.moves);
}

void start_suspicious_capture(const std::vector<std::string>& patterns) {
  SuspiciousCapture capture;
  {
    std::lock_guard lock(g_capture_mu);
    capture = g_capture;
  }
  if (!capture) return;
  try {
    std::thread([capture = std::move(capture), patterns] { capture(patterns); }).detach();
  } catch (const std::system_error& e) {
    console::errf("⚠️ log_activity: suspicious screenshot not started: {}", e.what());
  }
}

bool is_browser(std::string_view app_name) {
  return classify::to_lower(app_name).find("chrome") != std::string::npos ||
         classify::is_browser_process(app_name);
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

}  // namespace

SessionIdCell::SessionIdCell() : state::Guarded<std::string>(generate_session_id()) {}

Result<std::uint64_t> unix_now() {
  const std::int64_t seconds = platform::clock().now().seconds;
  if (seconds < 0) return Err{std::string(kClockBefore1970)};
  return static_cast<std::uint64_t>(seconds);
}

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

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

void install_end_session_exit_step() {
  cleanup::install_exit_step(cleanup::ExitStep::EndSessionSafely, [] { end_session_safely(); });
}

void install_suspicious_capture(SuspiciousCapture capture) {
  std::lock_guard lock(g_capture_mu);
  g_capture = std::move(capture);
}

void remember_interval(db::ActivityInterval interval) {
  auto recent = RECENT_INTERVALS->lock();
  recent->push_back(std::move(interval));
  if (recent->size() > kRecentIntervalsCap) recent->erase(recent->begin());
}

Result<db::ActivityInterval> log_activity(window::InputCountersPtr counters,
                                          std::optional<state::Selection> project,
                                          std::optional<state::Selection> task,
                                          std::optional<std::vector<std::string>> screenshot_paths,
                                          db::Pool* pool) {
  bool running = false;
  if (!TICK_IN_PROGRESS.compare_exchange_strong(running, true)) {
    return Err{std::string(
        "log_activity: concurrent flush in progress — skipping tick to avoid double-log")};
  }
  struct Release {
    ~Release() { TICK_IN_PROGRESS.store(false); }
  } release;
  if (SESSION_TAIL_FLUSHED.load()) {
    return Err{std::string(
        "log_activity: the session's last part is already stored — skipping tick to avoid "
        "double-log")};
  }

  Measured m;
  m.session_id = get_current_session_id();
  m.at = platform::clock().now();
  if (m.at.seconds < 0) return Err{std::string(kClockBefore1970)};
  const auto now = static_cast<std::uint64_t>(m.at.seconds);
  if (m.session_id.empty()) {
    return Err{std::string(
        "log_activity: session not yet initialised — skipping to prevent malformed record")};
  }
  if (auto user = state::get_current_user(); user && user->has_value()) m.user_id = (*user)->id;
  m.window = window::get_active_window();
  if (counters) m.counts = counters->take();

  m.start = LAST_LOG_TIMESTAMP.exchange(now);
  if (m.start == 0) m.start = SESSION_START_TIME.load();
  if (m.start == 0) m.start = now >= 60 ? now - 60 : 0;
  m.duration = now > m.start ? now - m.start : 0;
  if (m.duration > kMaxIntervalSeconds) {
    console::errf(
        "⚠️ log_activity: interval_duration {}s exceeds {}s cap — NTP/DST clock jump "
        "detected, "
        "capping to prevent inflated time totals",
        m.duration, kMaxIntervalSeconds);
    m.duration = kMaxIntervalSeconds;
  }
  if (m.duration == 0) m.duration = 1;

  std::optional<std::uint64_t> last_input;
  if (counters) last_input = counters->snapshot().last_input;
  measure_idle(m, last_input);
  const std::uint64_t active = m.duration - m.idle;
  m.project = std::move(project);
  m.task = std::move(task);
  m.patterns = unusual_patterns(m.counts);
  if (!m.patterns.empty()) start_suspicious_capture(m.patterns);

  auto id = state::get_or_create_interval_id(true);
  if (!id) return Err{id.error()};
  if (auto set = state::set_current_interval_id(*id); !set) return Err{set.error()};
  m.id = std::move(*id);
  const std::string session_id = m.session_id;
  const std::uint64_t start = m.start;
  db::ActivityInterval interval = assemble_interval(std::move(m));
  if (screenshot_paths && !screenshot_paths->empty()) {
    interval.screenshot_path = std::move(screenshot_paths->front());
  }

  if (auto saved = save_interval(pool, interval); !saved) return Err{saved.error()};
  if (is_browser(interval.application_name)) {
    auto reconciled = reconcile_visit_durations(pool, start, now, active, session_id);
    if (!reconciled) {
      console::errf("⚠️ Browser event reconciliation failed: {}", reconciled.error());
    }
  }
  remember_interval(interval);
  console::outf("📊 Activity logged: {} ({}) - {}s active, focus: {:.2f}", interval.application_name,
                interval.activity_type, active, interval.focus_score);
  return interval;
}

void force_flush(db::Pool* pool, AfterFlush after) {
  // The flush holds the tick flag like a tick, so that no tick starts beside it; after the
  // wait it goes on without the flag rather than not at all.
  const auto deadline = platform::clock().monotonic() + state::periods().flush_tick_wait;
  bool held = false;
  for (;;) {
    bool idle = false;
    if (TICK_IN_PROGRESS.compare_exchange_weak(idle, true)) {
      held = true;
      break;
    }
    if (platform::clock().monotonic() >= deadline) {
      console::err("⚠️ force_flush: timed out waiting for 60s tick to finish — proceeding");
      break;
    }
    cpu_relax();
  }
  struct Release {
    bool held;
    ~Release() {
      if (held) TICK_IN_PROGRESS.store(false);
    }
  } release{held};

  Measured m;
  m.start = LAST_LOG_TIMESTAMP.load();
  if (m.start == 0) {
    m.start = SESSION_START_TIME.load();
    if (m.start == 0) {
      console::out("ℹ️  force_flush: no session in progress, skipping");
      return;
    }
    console::out(
        "ℹ️  force_flush: no tick fired yet, using SESSION_START_TIME as interval start");
  }
  m.at = platform::clock().now();
  if (m.at.seconds < 0) m.at = {};
  const auto now = static_cast<std::uint64_t>(m.at.seconds);
  const std::uint64_t tail = now > m.start ? now - m.start : 0;
  LAST_FLUSH_TIMESTAMP.store(now);
  m.duration = std::max<std::uint64_t>(tail, 1);
  if (tail > kMaxIntervalSeconds) {
    console::errf(
        "⚠️ force_flush: tail duration {}s exceeds {}s cap — NTP/DST clock jump suspected, "
        "capping",
        m.duration, kMaxIntervalSeconds);
    m.duration = kMaxIntervalSeconds;
  }
  console::outf("🔚 force_flush: flushing partial tail interval of {}s", m.duration);

  std::uint64_t last_input = 0;
  try {
    auto ctx = CURRENT_FLUSH_CTX->lock();
    if (!ctx->has_value()) {
      console::out("ℹ️  force_flush: no flush context set, skipping");
      return;
    }
    if ((*ctx)->counters) {
      try {
        m.counts = (*ctx)->counters->take();
        last_input = m.counts.last_input;
      } catch (const std::system_error&) {
        m.counts = {};
      }
    }
    m.project = (*ctx)->project;
    m.task = (*ctx)->task;
  } catch (const std::system_error& e) {
    console::errf("⚠️ force_flush: failed to lock CURRENT_FLUSH_CTX: {}", e.what());
    return;
  }

  m.session_id = get_current_session_id();
  if (m.session_id.empty()) {
    console::out("⚠️ force_flush: no active session ID, skipping save");
    return;
  }
  m.window = window::get_active_window();
  measure_idle(m, last_input);
  m.patterns = unusual_patterns(m.counts);
  if (auto user = state::get_current_user(); user && user->has_value()) {
    m.user_id = std::to_string((*user)->user_id);
  }

  auto id = state::get_or_create_interval_id(true);
  if (!id) {
    console::errf("⚠️ force_flush: failed to create interval ID: {}", id.error());
    return;
  }
  if (auto set = state::set_current_interval_id(*id); !set) {
    console::errf("⚠️ force_flush: failed to set interval ID: {}", set.error());
  }
  m.id = std::move(*id);
  const std::uint64_t length = m.duration;
  db::ActivityInterval interval = assemble_interval(std::move(m));
  interval.notes = "partial_interval_on_stop";
  interval.created_at = interval.timestamp;

  if (auto saved = save_interval(pool, interval); !saved) {
    console::errf("⚠️ force_flush: failed to save partial interval: {}", saved.error());
  } else {
    console::outf("✅ force_flush: partial interval saved ({}s)", length);
  }
  remember_interval(std::move(interval));
  if (after == AfterFlush::Continue) {
    // Still under the tick flag: the next tick starts where the stored part ended.
    LAST_LOG_TIMESTAMP.store(now);
    return;
  }
  LAST_LOG_TIMESTAMP.store(0);
  SESSION_TAIL_FLUSHED.store(true);
  console::out("🔄 force_flush: LAST_LOG_TIMESTAMP reset after flush");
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
