#include "commands/tracking.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "activity/browser_url/poller.h"
#include "activity/lock_screen/lock_screen.h"
#include "activity/logger/archive/archive.h"
#include "activity/logger/mod.h"
#include "activity/logger/session.h"
#include "activity/screen_recording/recorder.h"
#include "activity/screenshot/screenshot.h"
#include "commands/tracking_threads.h"
#include "db/activity_queries.h"
#include "db/database.h"
#include "platform/console.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/managed_states.h"
#include "state/periods.h"
#include "sync/on_demand.h"
#include "tracking/break_state.h"
#include "tracking/cells.h"
#include "tracking/services.h"
#include "tracking/session_switch.h"

namespace vl::commands {

PhysicalPosition centered_on(const MonitorArea& monitor, PhysicalSize window) {
  auto half = [](std::int64_t origin, std::uint32_t room, std::uint32_t size) {
    return static_cast<std::int32_t>(origin + (static_cast<std::int64_t>(room) - size) / 2);
  };
  return {half(monitor.position.x, monitor.size.width, window.width),
          half(monitor.position.y, monitor.size.height, window.height)};
}

void center_countdown_window(AppHandle& app) {
  auto place = [&]() -> bool {
    auto cursor = app.cursor_position();
    if (!cursor) return false;
    auto monitor = app.monitor_from_point(*cursor);
    if (!monitor || !*monitor) return false;
    auto size = app.outer_size(kCountdownWindow);
    if (!size) return false;
    // A failed move is ignored like every other window error here.
    (void)app.set_position(kCountdownWindow, centered_on(**monitor, *size));
    return true;
  };
  if (!place()) (void)app.center_window(kCountdownWindow);
}

Answer start_countdown(Call& call) {
  auto secs = call.arg<std::uint64_t>("secs");
  if (!secs) return Err{secs.error()};
  auto settings = call.state<state::SettingsState>("settingsState");
  if (!settings) return Err{settings.error()};

  bool wanted = false;
  try {
    wanted = (*settings)->lock()->call_timeout;
  } catch (const std::system_error& e) {
    return Err{fmt::format("Lock error: {}", e.what())};
  }
  if (!wanted) {
    console::out("⏭️ Countdown skipped — callTimeout is disabled");
    return json_text(std::string("Countdown disabled"));
  }
  if (!state::TRACKING_ACTIVE.load()) {
    console::out("⏭️ Countdown skipped — tracking not active");
    return json_text(std::string("Countdown skipped: not tracking"));
  }
  if (state::TRACKING_PAUSED.load()) {
    console::out("⏭️ Countdown skipped — break in progress");
    return json_text(std::string("Countdown skipped: on break"));
  }

  AppHandle& app = call.app();
  if (!app.has_window(kCountdownWindow)) return Err{std::string("Countdown window not found")};
  (void)app.set_always_on_top(kCountdownWindow, true);
  center_countdown_window(app);
  (void)app.show_window(kCountdownWindow);
  app.emit_all("start-countdown", json_text(*secs));
  return json_text(std::string("Countdown started"));
}

Answer hide_countdown(Call& call) {
  AppHandle& app = call.app();
  if (!app.has_window(kCountdownWindow)) return Err{std::string("Countdown window not found")};
  app.hide_window(kCountdownWindow);
  return json_null();
}

// ---- Starting and stopping tracking ----

namespace {

struct TrackingStatus {
  std::string status;
  std::uint32_t session_id = 0;
};

constexpr auto json_fields(json::Tag<TrackingStatus>) {
  return json::record("TrackingStatus", json::field("status", &TrackingStatus::status),
                      json::field("session_id", &TrackingStatus::session_id));
}

struct Claimed {
  std::uint32_t session = 0;
  state::TrackingSettings settings;
  std::stop_token stop;
};

// The claim of a start: nothing when tracking runs already, or the settings lock's failure.
Result<std::optional<Claimed>> claim_start(state::SettingsState& settings_state) {
  std::lock_guard claim(tracking::switch_mutex());
  if (state::TRACKING_ACTIVE.load()) return std::optional<Claimed>();
  Claimed c;
  try {
    c.settings = *settings_state.lock();
  } catch (const std::system_error& e) {
    return Err{fmt::format("Failed to acquire settings lock: {}", e.what())};
  }
  tracking::OpenedSession opened = tracking::open_session_locked();
  c.session = opened.number;
  c.stop = std::move(opened.stop);
  return std::optional<Claimed>(std::move(c));
}

bool still_running(std::uint32_t session) {
  if (tracking::is_current_session(session)) return true;
  console::outf(
      "⚠️ NATIVE: Tracking session {} ended during start-up — not starting the rest",
      session);
  return false;
}

bool announce_phase(AppHandle& app, std::uint32_t session, std::string phase) {
  if (!still_running(session)) return false;
  app.emit_all("tracking-phase", json_text(phase));
  return true;
}

// Starts one thread of tracking session `session` and lists its handle; false when no thread
// could be started.
template <typename Make>
bool start_thread(std::uint32_t session, state::ThreadRole role, Make make) {
  try {
    tracking::add_session_thread(std::move(make().belongs_to(session, role)));
    return true;
  } catch (const std::system_error& e) {
    console::errf("❌ NATIVE: Failed to start a tracking thread: {}", e.what());
    return false;
  }
}

// The logger session of tracking session `session`; false when that session has ended.
bool start_logger_session(std::uint32_t session) {
  std::optional<std::string> user_id;
  if (auto ids = state::get_user_and_org_ids(); !ids.first.empty()) user_id = std::move(ids.first);
  // A stop still ending an earlier session's logger session finishes first.
  auto lock = tracking::lock_logger_session_for_start();
  if (!still_running(session)) return false;
  if (auto started = tracking::services().start_new_session(std::move(user_id)); !started)
    console::errf("❌ Failed to start logger session: {}", started.error());
  return true;
}

bool announce_active(AppHandle& app, std::uint32_t session) {
  auto lock = tracking::lock_logger_session();
  if (!still_running(session)) return false;
  app.emit_all("tracking-status", json_text(TrackingStatus{"active", session}));
  return true;
}

// The stopped session's summary goes up again with its final values. Without a database
// there is nothing to mark.
Status<> flag_for_resync(const std::string& session_id) {
  db::Pool* pool = db::try_db_pool();
  if (!pool) return Err{std::string(db::NoPool::kMessage)};
  if (auto flagged = db::flag_session_for_resync(*pool, session_id); !flagged)
    return Err{flagged.error().display()};
  return ok_unit;
}

// Stop's work on the logger session, on the blocking pool: the partial interval (or, during
// a break, only the break state), the recording, the summary's re-sync flag, the browser
// poller (its last visit still goes to the session) and the session's end. Answers the ended
// session's id, empty when there was none.
std::string end_tracking_session(tracking::EndedSession& ended) {
  auto lock = tracking::lock_logger_session();
  const tracking::TrackingServices& neighbours = tracking::services();
  if (tracking::is_on_break()) {
    console::out("☕ NATIVE: Break active at stop time — clearing atomics only, DB row stays open");
    tracking::clear_break_state();
    console::out("☕ NATIVE: Skipping force_flush — break was active, no Computer Time to flush");
  } else {
    neighbours.force_flush();
  }
  if (state::RECORDING_ACTIVE.exchange(false)) neighbours.stop_screen_recording();

  std::string session_id = neighbours.get_current_session_id();
  if (!session_id.empty()) {
    if (auto flagged = flag_for_resync(session_id))
      console::out("🔄 Session summary flagged for re-sync with final values");
    else
      console::errf("⚠️ Failed to reset session sync flag on stop: {}", flagged.error());
  }
  tracking::stop_browser_pollers(
      ended.number(), std::chrono::steady_clock::now() + state::periods().thread_join_budget);
  neighbours.end_session_safely();
  ended.logger_session_ended(lock);
  return session_id;
}

// Clears what the stopped session leaves and waits for its threads, at most the join budget
// counted from now; fails only when the waiting itself fails.
rt::Task<Status<>> cleanup_tracking_threads(std::uint32_t session) {
  if (state::BREAK_ACTIVE.load()) {
    console::out(
        "☕ NATIVE: Break active during thread cleanup — leaving DB row open for next startup");
    tracking::clear_break_state();
  }
  if (auto cleared = state::clear_current_interval_id(); !cleared)
    console::errf("⚠️ Failed to clear interval ID during cleanup: {}", cleared.error());

  const auto start = std::chrono::steady_clock::now();
  auto joining = rt::spawn_blocking([start, session] {
    // A newer session started meanwhile keeps its threads.
    auto threads = tracking::take_session_threads(session);
    if (state::join_until(threads, start + state::periods().thread_join_budget).timed_out)
      console::err("⚠️ Timeout waiting for threads, forcing exit");
  });
  auto joined = co_await joining.join();
  if (!joined) co_return Err{fmt::format("Cleanup task failed: {}", joined.error())};
  co_return ok_unit;
}

}  // namespace

void install_tracking_services() {
  tracking::update_services([](tracking::TrackingServices& s) {
    s.start_new_session = [](std::optional<std::string> user_id) {
      return activity::logger::start_new_session(std::move(user_id));
    };
    s.end_current_session = []() -> Status<> {
      auto ended = activity::logger::end_current_session(db::try_db_pool());
      if (!ended) return Err{ended.error()};
      return ok_unit;
    };
    s.end_session_safely = [] { activity::logger::end_session_safely(); };
    s.force_flush = [] { activity::logger::force_flush(); };
    s.get_current_session_id = [] { return activity::logger::get_current_session_id(); };
    s.log_activity = [](activity::window::InputCountersPtr counters,
                        std::optional<state::Selection> project,
                        std::optional<state::Selection> task,
                        std::optional<std::vector<std::string>> screenshots) {
      return activity::logger::log_activity(std::move(counters), std::move(project),
                                            std::move(task), std::move(screenshots));
    };
    namespace recording = activity::screen_recording;
    s.start_screen_recording = [](bool blur) { recording::start_screen_recording(blur); };
    s.stop_screen_recording = [] { recording::stop_screen_recording(); };
    s.pause_screen_recording = [] { recording::pause_screen_recording(); };
    s.resume_screen_recording = [] { recording::resume_screen_recording(); };
    s.stop_current_chunk = [] { recording::stop_current_chunk(); };
    s.start_new_chunk = [] { recording::start_new_chunk(); };
    s.capture_and_queue_screenshot = [](bool blur) {
      return activity::screenshot::capture_and_queue_screenshot(blur);
    };
    s.start_lock_screen_monitor = [] { activity::lock_screen::start_lock_screen_monitor(); };
    s.run_browser_url_poller = [](std::stop_token stop) {
      activity::browser_url::run_browser_url_poller(std::move(stop));
    };
    s.trigger_sync = [] { return sync::trigger_sync(); };
    s.archive_synced_sessions = [](std::string session_id) {
      return activity::logger::archive_synced_sessions(std::move(session_id));
    };
  });
}

rt::Task<Answer> start_tracking_users_activity(Call& call) {
  auto settings_state = call.state<state::SettingsState>("settingsState");
  if (!settings_state) co_return Err{settings_state.error()};
  auto project = call.state<state::ProjectState>("projectState");
  if (!project) co_return Err{project.error()};
  auto task = call.state<state::TaskState>("taskState");
  if (!task) co_return Err{task.error()};

  console::out("🔔 NATIVE: start_tracking_users_activity called");
  auto claimed = claim_start(**settings_state);
  if (!claimed) co_return Err{claimed.error()};
  if (!claimed->has_value()) {
    console::out("⚠️ NATIVE: Already tracking, returning early");
    co_return json_text(std::string("Already tracking"));
  }
  Claimed c = std::move(**claimed);
  console::outf("✅ NATIVE: Starting tracking session {} (zero-blocking)", c.session);
  call.app().emit_all("tracking-status", json_text(TrackingStatus{"initializing", c.session}));
  rt::spawn(rt::tracking(), init_tracking_components(call.app(), std::move(c.settings), **project,
                                                     **task, c.session, std::move(c.stop)));
  co_return json_text(std::string("Tracking initialization started"));
}

rt::Task<void> init_tracking_components(AppHandle& app, state::TrackingSettings settings,
                                        state::ProjectState& project, state::TaskState& task,
                                        std::uint32_t session, std::stop_token session_stop) {
  console::out("🚀 NATIVE: Initializing tracking components asynchronously");
  if (!announce_phase(app, session, "lightweight") || !start_logger_session(session)) co_return;

  if (!announce_phase(app, session, "activity") ||
      !start_thread(session, state::ThreadRole::Worker, [&] {
        return run_activity_thread_entry(app, settings, session, project, task, session_stop);
      }))
    co_return;

  if (!announce_phase(app, session, "browser_url") ||
      !start_thread(session, state::ThreadRole::BrowserPoller,
                    [&] { return start_browser_poller_delayed(session_stop); }))
    co_return;

  tracking::services().start_lock_screen_monitor();
  tracking::SCREENSHOT_FREQUENCY_MINUTES.store(settings.screenshot_frequency);
  tracking::BLUR_SCREENSHOTS.store(settings.blur_screenshot);

  if (!announce_phase(app, session, "screenshot") ||
      !start_thread(session, state::ThreadRole::Worker, [&] {
        return run_screenshot_thread_entry(app, settings, session, session_stop);
      }))
    co_return;

  if (settings.video_recording_enabled) {
    tracking::RECORDING_POLICY_ENABLED.store(settings.organization_video_recording_enabled);
    if (!announce_phase(app, session, "recording") ||
        !start_thread(session, state::ThreadRole::Worker, [&] {
          return start_recording_thread_delayed(app, settings, session, session_stop);
        }))
      co_return;
  }

  co_await rt::sleep(state::periods().tracking_active_delay);
  if (!announce_active(app, session)) co_return;
  console::out("✅ NATIVE: All tracking components initialized");
}

rt::Task<Answer> pause_tracking_users_activity(Call&) {
  console::out("⏸️ NATIVE: pause_tracking_users_activity called");
  if (!state::TRACKING_ACTIVE.load()) co_return json_text(std::string("Not currently tracking"));
  state::TRACKING_PAUSED.store(true);
  tracking::report_tracking_state();
  tracking::services().pause_screen_recording();
  console::out("✅ NATIVE: Tracking paused");
  co_return json_text(std::string("Tracking paused successfully"));
}

rt::Task<Answer> resume_tracking_users_activity(Call&) {
  console::out("▶️ NATIVE: resume_tracking_users_activity called");
  if (!state::TRACKING_ACTIVE.load()) co_return Err{std::string("Not currently tracking")};
  state::TRACKING_PAUSED.store(false);
  tracking::report_tracking_state();
  tracking::services().resume_screen_recording();
  console::out("✅ NATIVE: Tracking resumed");
  co_return json_text(std::string("Tracking resumed successfully"));
}

rt::Task<Result<std::string>> stop_tracking() {
  console::out("⏹️ NATIVE: stop_tracking_users_activity called");
  std::optional<tracking::EndedSession> stopped = tracking::claim_session_end();
  if (!stopped) {
    console::out(
        "⚠️ NATIVE: stop_tracking_users_activity called but tracking is already stopped — "
        "ignoring");
    co_return std::string("Already stopped");
  }
  state::TRACKING_PAUSED.store(false);
  const std::uint32_t session = stopped->number();

  auto ending = rt::spawn_blocking([ended = std::move(*stopped)]() mutable {
    std::string id = end_tracking_session(ended);
    // The session's threads wake from their sleeps now rather than at their next turn.
    ended.request_stop();
    return id;
  });
  auto session_id = co_await ending.join();
  if (!session_id) co_return Err{fmt::format("Cleanup task failed: {}", session_id.error())};

  if (auto cleaned = co_await cleanup_tracking_threads(session); !cleaned)
    co_return Err{cleaned.error()};
  if (auto cleared = state::clear_current_interval_id(); !cleared)
    console::errf("⚠️ Failed to clear interval ID: {}", cleared.error());

  if (!session_id->empty()) {
    console::out("📦 Initiating post-tracking sync and archival...");
    rt::Runtime* here = rt::current();
    rt::spawn(here ? *here : rt::shell(), run_post_tracking_tasks(std::move(*session_id)));
  }
  console::out("✅ NATIVE: stop_tracking_users_activity completed");
  co_return std::string("Tracking stopped successfully");
}

rt::Task<Answer> stop_tracking_users_activity(Call&) {
  auto stopped = co_await stop_tracking();
  if (!stopped) co_return Err{stopped.error()};
  co_return json_text(*stopped);
}

rt::Task<void> run_post_tracking_tasks(std::string session_id) {
  co_await rt::sleep(state::periods().post_stop_delay);
  const tracking::TrackingServices& neighbours = tracking::services();
  if (auto synced = co_await neighbours.trigger_sync(); !synced)
    console::errf("⚠️ Post-stop sync failed: {}", synced.error());
  auto archived = co_await neighbours.archive_synced_sessions(session_id);
  if (archived)
    console::outf("📦 Archival completed:\n{}", *archived);
  else
    console::errf("⚠️ Archival failed: {}", archived.error());
}

}  // namespace vl::commands
