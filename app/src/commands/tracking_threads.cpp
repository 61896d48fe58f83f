#include "commands/tracking_threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "activity/logger/mod.h"
#include "activity/window/input_hooks.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "rt/task.h"
#include "state/cells.h"
#include "state/periods.h"
#include "tracking/cells.h"
#include "tracking/services.h"

namespace vl::commands {

namespace {

using Selection = std::optional<state::Selection>;
using Steady = std::chrono::steady_clock;

struct AutoStopped {
  std::string reason;
  std::string message;
};

constexpr auto json_fields(json::Tag<AutoStopped>) {
  return json::record("AutoStopped", json::field("reason", &AutoStopped::reason),
                      json::field("message", &AutoStopped::message));
}

// A stop token that asks as soon as either of two tokens asks.
class EitherStop {
 public:
  EitherStop(std::stop_token a, std::stop_token b)
      : a_(std::move(a), Ask{&source_}), b_(std::move(b), Ask{&source_}) {}
  std::stop_token token() const { return source_.get_token(); }

 private:
  struct Ask {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };
  std::stop_source source_;
  std::stop_callback<Ask> a_;
  std::stop_callback<Ask> b_;
};

// Sleeps, waking early when the token asks; false when it asked.
bool nap(const std::stop_token& stop, std::chrono::milliseconds period) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, period, [] { return false; });
  return !stop.stop_requested();
}

bool running(std::uint32_t session, const std::stop_token& stop) {
  return tracking::is_current_session(session) && !state::APP_EXITING.load() &&
         !stop.stop_requested();
}

// The project or task as chosen now; none when its lock cannot be taken.
template <typename State>
Selection copy_of(State& chosen) {
  try {
    return *chosen.lock();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

void empty_flush_context() {
  try {
    activity::logger::CURRENT_FLUSH_CTX->lock()->reset();
  } catch (const std::system_error&) {
  }
}

std::chrono::milliseconds since(Steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock().monotonic() -
                                                               start);
}

template <typename F>
void without_waiting(F job) {
  rt::spawn_blocking(std::move(job));  // the dropped handle leaves the job running
}

}  // namespace

void run_activity_thread(std::stop_token stop, AppHandle& app, const state::TrackingSettings&,
                         std::uint32_t session, state::ProjectState& project,
                         state::TaskState& task) {
  console::outf("📊 NATIVE: Activity thread {} starting", session);
  activity::window::InputCountersPtr counters = tracking::input_counters_init();
  try {
    counters->reset();
  } catch (const std::system_error&) {
  }
  try {
    auto ctx = activity::logger::CURRENT_FLUSH_CTX->lock();
    Selection project_copy = copy_of(project);
    Selection task_copy = copy_of(task);
    *ctx = activity::logger::FlushContext{std::move(project_copy), std::move(task_copy), counters};
  } catch (const std::system_error&) {
  }

  app.emit_all("tracking-initializing", json_text(std::string("hooks")));
  activity::window::start_input_hooks(counters);
  const auto hook_wait = static_cast<std::uint64_t>(state::periods().hooks_ready_wait.count());
  if (!activity::window::wait_for_hooks_ready(hook_wait)) {
    console::err("❌ Hooks installation timed out");
    app.emit_all("tracking-error", json_text(std::string("hook_timeout")));
    empty_flush_context();
    return;
  }
  app.emit_all("tracking-hooks-ready", json_text(true));
  console::out("✅ Hooks ready, starting activity monitoring");

  Steady::time_point minute_timer = platform::clock().monotonic();
  std::uint64_t turns = 0;
  bool limit_reached = false;
  while (running(session, stop)) {
    if (++turns > state::periods().activity_turn_limit) {
      console::err("⚠️ NATIVE: Activity thread hit 7-day safety limit — stopping tracking");
      app.emit_all(
          "tracking-auto-stopped",
          json_text(AutoStopped{
              "safety_limit",
              "Tracking was automatically stopped after 7 days. Please restart tracking."}));
      limit_reached = true;
      break;
    }
    // A turn that ends after the session did logs nothing more.
    if (!nap(stop, state::periods().activity_turn) || !running(session, stop)) break;
    if (state::TRACKING_PAUSED.load()) continue;
    if (since(minute_timer) < state::periods().activity_tick) continue;

    Selection project_now = copy_of(project);
    Selection task_now = copy_of(task);
    try {
      auto ctx = activity::logger::CURRENT_FLUSH_CTX->lock();
      if (ctx->has_value()) {
        (*ctx)->project = project_now;
        (*ctx)->task = task_now;
      }
    } catch (const std::system_error&) {
    }
    std::optional<std::vector<std::string>> shots;
    if (auto path = tracking::take_pending_screenshot_path())
      shots = std::vector<std::string>{std::move(*path)};

    auto logged = tracking::services().log_activity(counters, std::move(project_now),
                                                    std::move(task_now), std::move(shots));
    if (!logged) {
      console::errf("❌ Failed to log activity: {}", logged.error());
    } else {
      without_waiting(
          [&app, interval = std::move(*logged)] { emit_activity_logged(app, interval); });
    }
    minute_timer = platform::clock().monotonic();
  }

  // The session's own end: the stop or the break that ended it flushes through the context
  // and ends the logger session itself, so the context stays for that flush.
  if (limit_reached) {
    if (auto ended = tracking::services().end_current_session(); !ended)
      console::errf("❌ Failed to end logger session: {}", ended.error());
    empty_flush_context();
  }
  console::outf("🏁 NATIVE: Activity thread {} ended", session);
}

void run_screenshot_thread(std::stop_token stop, AppHandle& app, const state::TrackingSettings&,
                           std::uint32_t session) {
  console::outf("📸 NATIVE: Screenshot thread {} starting", session);
  if (!tracking::is_current_session(session)) {
    console::outf("📸 NATIVE: Screenshot thread {} exiting — tracking already stopped",
                  session);
    return;
  }
  nap(stop, state::periods().screenshot_turn);
  Steady::time_point timer = platform::clock().monotonic();
  std::uint64_t last_frequency = 0;
  while (running(session, stop)) {
    if (!nap(stop, state::periods().screenshot_turn) || !running(session, stop)) break;
    if (state::TRACKING_PAUSED.load()) continue;
    const std::uint64_t frequency = tracking::SCREENSHOT_FREQUENCY_MINUTES.load();
    if (frequency == 0) {
      if (last_frequency != 0) {
        console::out("📸 NATIVE: Screenshots disabled by policy — pausing screenshot timer");
        last_frequency = 0;
      }
      timer = platform::clock().monotonic();
      continue;
    }
    if (frequency != last_frequency) {
      console::outf("📸 NATIVE: Screenshot frequency changed {} → {} min — resetting timer",
                    last_frequency, frequency);
      timer = platform::clock().monotonic();
      last_frequency = frequency;
    }
    const auto period = state::periods().minute * static_cast<std::int64_t>(frequency);
    if (since(timer) < period) continue;
    without_waiting(
        [&app, blur = tracking::BLUR_SCREENSHOTS.load()] { capture_screenshot_job(app, blur); });
    timer = platform::clock().monotonic();
  }
  console::outf("🏁 NATIVE: Screenshot thread {} ended", session);
}

void run_recording_thread(std::stop_token stop, AppHandle& app,
                          const state::TrackingSettings& settings, std::uint32_t session) {
  console::outf("🎥 NATIVE: Recording thread {} starting", session);
  if (!tracking::is_current_session(session)) {
    console::outf("🎥 NATIVE: Recording thread {} exiting — tracking already stopped", session);
    return;
  }
  nap(stop, state::periods().recording_thread_first_check);
  if (!tracking::is_current_session(session)) {
    console::outf("🎥 NATIVE: Recording thread {} exiting before start — tracking stopped", session);
    return;
  }
  const bool blur = settings.blur_screenshot;
  while (true) {
    if (!running(session, stop)) {
      // A newer session's recording is that session's to end.
      const bool newer_session =
          state::TRACKING_ACTIVE.load() && tracking::CURRENT_TRACKING_SESSION.load() != session;
      if (!newer_session && state::RECORDING_ACTIVE.exchange(false))
        tracking::services().stop_screen_recording();
      break;
    }
    if (!nap(stop, state::periods().recording_turn) || !running(session, stop)) continue;
    const bool policy = tracking::RECORDING_POLICY_ENABLED.load();
    const bool recording = state::RECORDING_ACTIVE.load();
    const bool paused = state::TRACKING_PAUSED.load();
    if (policy && recording) {
      if (paused)
        tracking::services().pause_screen_recording();
      else
        tracking::services().resume_screen_recording();
    } else if (policy && !paused) {
      console::out("🎥 NATIVE: Recording policy enabled — starting screen recording");
      state::RECORDING_ACTIVE.store(true);
      without_waiting([blur] { start_recording_job(blur); });
      app.emit_all("screen-recording-started", json_text(true));
    } else if (!policy && recording) {
      console::out("🎥 NATIVE: Recording policy disabled — stopping screen recording");
      tracking::services().stop_screen_recording();
      state::RECORDING_ACTIVE.store(false);
      app.emit_all("screen-recording-stopped", json_text(true));
    }
  }
  console::outf("🏁 NATIVE: Recording thread {} ended", session);
}

state::TrackedThread run_activity_thread_entry(AppHandle& app, state::TrackingSettings settings,
                                               std::uint32_t session, state::ProjectState& project,
                                               state::TaskState& task,
                                               std::stop_token session_stop) {
  return state::TrackedThread([&app, settings = std::move(settings), session, &project, &task,
                               session_stop = std::move(session_stop)](std::stop_token own) {
    EitherStop stop(std::move(own), session_stop);
    run_activity_thread(stop.token(), app, settings, session, project, task);
  });
}

state::TrackedThread start_browser_poller_delayed(std::stop_token session_stop) {
  return state::TrackedThread([session_stop = std::move(session_stop)](std::stop_token own) {
    EitherStop stop(std::move(own), session_stop);
    if (!nap(stop.token(), state::periods().browser_poller_start_delay)) return;
    tracking::services().run_browser_url_poller(stop.token());
  });
}

state::TrackedThread run_screenshot_thread_entry(AppHandle& app, state::TrackingSettings settings,
                                                 std::uint32_t session,
                                                 std::stop_token session_stop) {
  return state::TrackedThread([&app, settings = std::move(settings), session,
                               session_stop = std::move(session_stop)](std::stop_token own) {
    EitherStop stop(std::move(own), session_stop);
    run_screenshot_thread(stop.token(), app, settings, session);
  });
}

state::TrackedThread start_recording_thread_delayed(AppHandle& app,
                                                    state::TrackingSettings settings,
                                                    std::uint32_t session,
                                                    std::stop_token session_stop) {
  return state::TrackedThread([&app, settings = std::move(settings), session,
                               session_stop = std::move(session_stop)](std::stop_token own) {
    EitherStop stop(std::move(own), session_stop);
    nap(stop.token(), state::periods().recording_thread_start_delay);
    run_recording_thread(stop.token(), app, settings, session);
  });
}

void capture_screenshot_job(AppHandle& app, bool blur) {
  if (state::TRACKING_PAUSED.load()) {
    console::out("📸 NATIVE: Screenshot skipped — break active at execution time");
    return;
  }
  std::vector<std::string> paths = tracking::services().capture_and_queue_screenshot(blur);
  if (!paths.empty()) tracking::set_pending_screenshot_path(paths.front());
  app.emit_all("screenshot-captured", json_text(paths));
}

void emit_activity_logged(AppHandle& app, const db::ActivityInterval& interval) {
  app.emit_all("activity-logged", json_text(interval));
}

void start_recording_job(bool blur) { tracking::services().start_screen_recording(blur); }

}  // namespace vl::commands
