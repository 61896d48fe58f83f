#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "activity/browser_url/poller.h"
#include "activity/logger/mod.h"
#include "activity/window/input_hooks.h"
#include "cleanup/exit.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "commands/tracking.h"
#include "commands/tracking_threads.h"
#include "db/activity_queries.h"
#include "db/database.h"
#include "fake_app_handle.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/desktop/fake/accessibility.h"
#include "platform/desktop/fake/input.h"
#include "platform/desktop/fake/window.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/managed_states.h"
#include "state/periods.h"
#include "testing/temp_dir.h"
#include "tracking/break_state.h"
#include "tracking/breaks.h"
#include "tracking/cells.h"
#include "tracking/fake/services.h"

namespace vl::commands {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Every event the commands and threads send, with when it was sent. It lives for the whole
// process: a job that was started without being waited for may still send after its test.
class RecordingApp final : public FakeAppHandle {
 public:
  struct Event {
    std::string name;
    std::string payload;
    Steady::time_point at;
  };

  void emit_all(std::string_view event, JsonText payload) override {
    {
      std::lock_guard lock(mu_);
      events_.push_back({std::string(event), std::move(payload.text), Steady::now()});
    }
    cv_.notify_all();
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // "name payload" of each event whose name is one of `names`, in order.
  Lines texts(std::initializer_list<std::string_view> names) const {
    Lines out;
    for (const Event& e : events())
      if (std::find(names.begin(), names.end(), e.name) != names.end())
        out.push_back(e.name + " " + e.payload);
    return out;
  }
  std::optional<Event> find(std::string_view name, std::string_view payload) const {
    for (const Event& e : events())
      if (e.name == name && e.payload == payload) return e;
    return std::nullopt;
  }
  std::size_t count(std::string_view name) const {
    std::size_t n = 0;
    for (const Event& e : events()) n += e.name == name;
    return n;
  }
  bool wait_for(std::string_view name, std::string_view payload, std::chrono::seconds limit = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      return std::any_of(events_.begin(), events_.end(),
                         [&](const Event& e) { return e.name == name && e.payload == payload; });
    });
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

RecordingApp& app() {
  static auto* recording = new RecordingApp;
  return *recording;
}

// The shell's managed states, alive for the whole process like the shell's own.
Managed& managed() {
  static auto* states = [] {
    auto* m = new Managed;
    m->manage(std::make_shared<state::SettingsState>());
    m->manage(std::make_shared<state::ProjectState>());
    m->manage(std::make_shared<state::TaskState>());
    return m;
  }();
  return *states;
}

// The process's database, opened once in a folder of its own.
db::Pool& process_db() {
  static db::Pool* pool = [] {
    static testing::TempDir dir;
    static platform::FakePaths paths(dir / "bin", dir / "share", dir / "tmp");
    console::Capture quiet;
    EXPECT_TRUE(db::init_db().ok());
    return db::try_db_pool();
  }();
  return *pool;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
  const auto deadline = Steady::now() + limit;
  while (!done()) {
    if (Steady::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string status(std::string_view what, std::uint32_t session) {
  return fmt::format(R"({{"status":"{}","session_id":{}}})", what, session);
}

// Short periods; a test changes periods_ before its first start.
state::Periods test_periods() {
  state::Periods p = state::fast_periods();
  p.activity_turn = 2ms;
  p.activity_tick = 1h;
  p.hooks_ready_wait = 2s;
  p.browser_poller_start_delay = 30ms;
  p.recording_thread_start_delay = 40ms;
  p.recording_thread_first_check = 5ms;
  p.tracking_active_delay = 20ms;
  p.screenshot_turn = 2ms;
  p.recording_turn = 2ms;
  p.minute = 1h;
  p.post_stop_delay = 20ms;
  p.thread_join_budget = 5s;
  return p;
}

class TrackingCommands : public ::testing::Test {
 protected:
  TrackingCommands()
      : runtime_("tracking-test", 2), dispatcher_(app_command_table(), managed(), app(), runtime_) {
    app().clear();
    first_session_ = state::TRACKING_START_COUNT.load();
  }

  void TearDown() override {
    if (state::TRACKING_ACTIVE) {
      EXPECT_TRUE(call("stop_tracking_users_activity").ok());
    }
    // Every start-up task of this test has ended before its states are reset.
    for (std::uint32_t s = first_session_; s < state::TRACKING_START_COUNT.load(); ++s) {
      if (std::find(settled_.begin(), settled_.end(), s) != settled_.end()) continue;
      EXPECT_TRUE(eventually([&] {
        return app().find("tracking-status", status("active", s)) ||
               console_.contains(fmt::format("Tracking session {} ended during start-up", s));
      })) << "start-up of session "
          << s;
    }
    state::TRACKING_ACTIVE = false;
    cleanup::join_background_threads(5s);
    EXPECT_TRUE(activity::window::stop_input_hooks());
    state::TRACKING_PAUSED = false;
    state::RECORDING_ACTIVE = false;
    state::RECORDING_PAUSED = false;
    tracking::clear_break_state();
    tracking::SCREENSHOT_FREQUENCY_MINUTES = 0;
    tracking::BLUR_SCREENSHOTS = false;
    tracking::RECORDING_POLICY_ENABLED = false;
    tracking::take_pending_screenshot_path();
    activity::logger::CURRENT_FLUSH_CTX->lock()->reset();
    state::CURRENT_USER->lock()->reset();
    *settings() = state::default_tracking_settings();
    *project() = std::nullopt;
    *task() = std::nullopt;
  }

  Answer call(std::string command) {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    Invocation invocation;
    invocation.command = std::move(command);
    invocation.window = "main";
    invocation.reply = Reply([&answered](Answer a) { answered.set_value(std::move(a)); });
    EXPECT_TRUE(dispatcher_.invoke_handler(invocation));
    if (future.wait_for(20s) != std::future_status::ready) return Err{std::string("no answer")};
    return future.get();
  }

  static std::string text(const Answer& answer) {
    if (!answer) return "error: " + answer.error();
    return json::parse(answer->text)->as_string();
  }

  // Starts tracking and waits for the "active" status; answers the session number.
  std::uint32_t start() {
    if (!periods_installed_) periods_installed_.emplace(periods_);
    const std::uint32_t session = state::TRACKING_START_COUNT.load();
    EXPECT_EQ(text(call("start_tracking_users_activity")), "Tracking initialization started");
    EXPECT_TRUE(app().wait_for("tracking-status", status("active", session)));
    settled_.push_back(session);
    return session;
  }

  static state::SettingsState::Locked settings() {
    return managed().get<state::SettingsState>()->lock();
  }
  static state::ProjectState::Locked project() {
    return managed().get<state::ProjectState>()->lock();
  }
  static state::TaskState::Locked task() { return managed().get<state::TaskState>()->lock(); }

  Lines all_lines() const {
    Lines all;
    for (const auto& l : console_.lines()) all.push_back(l.text);
    return all;
  }
  static bool has(const std::string& line, std::string_view text) {
    return line.find(text) != std::string::npos;
  }
  // Index of the first line containing `text`; the number of lines when none does.
  std::size_t line_index(std::string_view text) const {
    const Lines lines = all_lines();
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return has(l, text); });
    return static_cast<std::size_t>(it - lines.begin());
  }
  // Index of the last line containing `text`; the number of lines when none does.
  std::size_t last_line_index(std::string_view text) const {
    const Lines lines = all_lines();
    auto it =
        std::find_if(lines.rbegin(), lines.rend(), [&](const auto& l) { return has(l, text); });
    return it == lines.rend() ? lines.size() : static_cast<std::size_t>(lines.rend() - it - 1);
  }

  // Starts tracking with its start-up task held in the logger session's start until
  // release_logger_start; answers the session number.
  std::uint32_t start_held_in_logger_start() {
    neighbours_.on_call([this](const std::string& call) {
      if (!call.starts_with("start_new_session")) return;
      std::unique_lock lock(held_mu_);
      held_cv_.wait(lock, [&] { return released_; });
    });
    periods_installed_.emplace(periods_);
    const std::uint32_t session = state::TRACKING_START_COUNT.load();
    EXPECT_EQ(text(call("start_tracking_users_activity")), "Tracking initialization started");
    return session;
  }
  void release_logger_start() {
    {
      std::lock_guard lock(held_mu_);
      released_ = true;
    }
    held_cv_.notify_all();
  }

  std::mutex held_mu_;
  std::condition_variable held_cv_;
  bool released_ = false;
  state::Periods periods_ = test_periods();
  std::optional<state::ScopedPeriods> periods_installed_;
  console::Capture console_;
  platform::desktop::FakeInputSource input_;
  tracking::FakeTrackingServices neighbours_;
  rt::Runtime runtime_;
  Dispatcher dispatcher_;
  std::uint32_t first_session_ = 0;
  std::vector<std::uint32_t> settled_;  // sessions whose start-up has ended
};

// The page hears "initializing", one phase per component and then "active", no earlier than
// the active delay after the last phase; the recording phase only when the settings turn
// video recording on.
TEST_F(TrackingCommands, StartAnnouncesEachPhaseThenActive) {
  struct Case {
    bool video;
    std::optional<std::uint64_t> user;
    Lines phases;
  };
  const Case cases[] = {
      {false, std::nullopt, {"lightweight", "activity", "browser_url", "screenshot"}},
      {true, 42, {"lightweight", "activity", "browser_url", "screenshot", "recording"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video ? "video on" : "video off");
    app().clear();
    neighbours_.clear();
    settings()->video_recording_enabled = c.video;
    settings()->organization_video_recording_enabled = false;
    tracking::RECORDING_POLICY_ENABLED = true;   // kept when video recording is off
    tracking::SCREENSHOT_FREQUENCY_MINUTES = 5;  // the saved settings' 0 replaces it
    if (c.user) {
      state::User user;
      user.user_id = *c.user;
      *state::CURRENT_USER->lock() = user;
    }

    const std::uint32_t session = start();
    Lines want{"tracking-status " + status("initializing", session)};
    for (const auto& phase : c.phases) want.push_back("tracking-phase \"" + phase + "\"");
    want.push_back("tracking-status " + status("active", session));
    EXPECT_EQ(app().texts({"tracking-status", "tracking-phase"}), want);

    const auto last_phase = app().find("tracking-phase", "\"" + c.phases.back() + "\"");
    const auto active = app().find("tracking-status", status("active", session));
    ASSERT_TRUE(last_phase && active);
    EXPECT_GE(active->at - last_phase->at, periods_.tracking_active_delay);
    EXPECT_EQ(tracking::RECORDING_POLICY_ENABLED.load(), !c.video);
    EXPECT_EQ(tracking::SCREENSHOT_FREQUENCY_MINUTES.load(), 0u);

    ASSERT_TRUE(neighbours_.wait_for("run_browser_url_poller", 1));
    const auto browser_phase = app().find("tracking-phase", "\"browser_url\"");
    ASSERT_TRUE(browser_phase);
    EXPECT_GE(neighbours_.calls_of("run_browser_url_poller").front().at - browser_phase->at,
              periods_.browser_poller_start_delay);
    EXPECT_EQ(neighbours_.call_texts().front(),
              c.user ? "start_new_session(42)" : "start_new_session(none)");
    EXPECT_EQ(neighbours_.count("start_lock_screen_monitor"), 1u);
    EXPECT_TRUE(app().wait_for("tracking-hooks-ready", "true"));
    if (c.video) {
      EXPECT_TRUE(eventually([&] {
        return console_.contains(fmt::format("🎥 NATIVE: Recording thread {} starting", session));
      }));
    }
    EXPECT_EQ(neighbours_.count("start_screen_recording"), 0u) << "the policy is off";

    EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
    ASSERT_TRUE(neighbours_.wait_for("archive_synced_sessions", 1));
    state::CURRENT_USER->lock()->reset();
  }
  EXPECT_FALSE(console_.contains("Recording thread " + std::to_string(first_session_) + " "));
}

// Of starts that overlap one wins; the others, and a start while tracking runs, answer
// "Already tracking" and change nothing.
TEST_F(TrackingCommands, OverlappingStartsStartOneSession) {
  periods_installed_.emplace(periods_);
  const std::uint32_t before = state::TRACKING_START_COUNT.load();
  std::vector<std::string> answers(4);
  {
    std::vector<std::jthread> callers;
    for (auto& answer : answers)
      callers.emplace_back([&] { answer = text(call("start_tracking_users_activity")); });
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (Lines{"Already tracking", "Already tracking", "Already tracking",
                            "Tracking initialization started"}));
  EXPECT_EQ(state::TRACKING_START_COUNT.load(), before + 1);
  ASSERT_TRUE(app().wait_for("tracking-status", status("active", before)));

  EXPECT_EQ(text(call("start_tracking_users_activity")), "Already tracking");
  EXPECT_EQ(app().count("tracking-status"), 2u) << "one initializing, one active";
  EXPECT_EQ(neighbours_.count("start_new_session"), 1u);
  EXPECT_EQ(state::TRACKING_START_COUNT.load(), before + 1);
  EXPECT_TRUE(console_.contains("⚠️ NATIVE: Already tracking, returning early"));
}

TEST_F(TrackingCommands, PauseAndResumeAnswerAndHoldTheTicks) {
  // Without tracking, pause answers success and resume fails, with the same text.
  EXPECT_EQ(text(call("pause_tracking_users_activity")), "Not currently tracking");
  EXPECT_EQ(text(call("resume_tracking_users_activity")), "error: Not currently tracking");
  EXPECT_TRUE(neighbours_.calls().empty());

  periods_.activity_tick = 30ms;
  start();
  ASSERT_TRUE(neighbours_.wait_for("log_activity", 1));
  EXPECT_EQ(text(call("pause_tracking_users_activity")), "Tracking paused successfully");
  EXPECT_EQ(text(call("pause_tracking_users_activity")), "Tracking paused successfully");
  EXPECT_TRUE(state::TRACKING_PAUSED);
  EXPECT_EQ(neighbours_.count("pause_screen_recording"), 2u) << "the recording pause repeats";

  const std::size_t ticks = neighbours_.count("log_activity");
  std::this_thread::sleep_for(periods_.activity_tick * 4);
  EXPECT_LE(neighbours_.count("log_activity"), ticks + 1)
      << "no tick while paused but one already under way";

  EXPECT_EQ(text(call("resume_tracking_users_activity")), "Tracking resumed successfully");
  EXPECT_FALSE(state::TRACKING_PAUSED);
  EXPECT_EQ(neighbours_.count("resume_screen_recording"), 1u);
  const std::size_t paused_ticks = neighbours_.count("log_activity");
  EXPECT_TRUE(neighbours_.wait_for("log_activity", paused_ticks + 1)) << "the overdue tick comes";
}

// The session heartbeat tells the server what is true: tracking while a session runs, is not
// paused and no break runs.
TEST_F(TrackingCommands, TheHeartbeatFlagFollowsStartPauseBreakAndStop) {
  db::Pool& pool = process_db();
  state::TRACKING_REPORTED = false;
  start();
  EXPECT_TRUE(state::TRACKING_REPORTED);
  EXPECT_EQ(text(call("pause_tracking_users_activity")), "Tracking paused successfully");
  EXPECT_FALSE(state::TRACKING_REPORTED);
  EXPECT_EQ(text(call("resume_tracking_users_activity")), "Tracking resumed successfully");
  EXPECT_TRUE(state::TRACKING_REPORTED);
  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  EXPECT_FALSE(state::TRACKING_REPORTED);

  start();
  EXPECT_TRUE(state::TRACKING_REPORTED);
  tracking::BreakRequest request;
  request.break_type = "lunch";
  request.intended_seconds = 600;
  ASSERT_TRUE(tracking::start_break_tracking(request, &pool));
  EXPECT_FALSE(state::TRACKING_REPORTED);
  ASSERT_TRUE(tracking::end_break_tracking(&pool));
  EXPECT_FALSE(state::TRACKING_REPORTED) << "the break ended tracking; it stays off";
}

// Ticks come at least a tick period apart, each carries the project and task chosen by then
// and the pending screenshot, and each logged interval is announced.
TEST_F(TrackingCommands, TicksAreSpacedAndCarryTheCurrentChoices) {
  periods_.activity_tick = 40ms;
  start();
  ASSERT_TRUE(neighbours_.wait_for("log_activity", 1));
  *project() = state::Selection{7, "Apollo"};
  *task() = state::Selection{9, "Landing"};
  // A whole tick after the choice, then the screenshot.
  ASSERT_TRUE(neighbours_.wait_for("log_activity", neighbours_.count("log_activity") + 2));
  tracking::set_pending_screenshot_path("/media/shot-1.webp");
  const std::size_t before = neighbours_.count("log_activity");
  ASSERT_TRUE(neighbours_.wait_for("log_activity", before + 3));

  const auto ticks = neighbours_.calls_of("log_activity");
  for (std::size_t i = 1; i < ticks.size(); ++i)
    EXPECT_GE(ticks[i].at - ticks[i - 1].at, periods_.activity_tick) << "tick " << i;
  EXPECT_EQ(neighbours_.count("log_activity(/media/shot-1.webp)"), 1u);
  EXPECT_EQ(ticks.back().text, "log_activity(none)") << "a path is taken by one tick only";

  ASSERT_TRUE(eventually([&] { return app().count("activity-logged") >= ticks.size(); }));
  bool carried = false;
  for (const auto& e : app().events())
    if (e.name == "activity-logged") {
      auto interval = json::parse(e.payload);
      ASSERT_TRUE(interval);
      if (interval->find("screenshot_path")->is_null()) continue;
      EXPECT_EQ(interval->find("screenshot_path")->as_string(), "/media/shot-1.webp");
      EXPECT_EQ(interval->find("project_name")->as_string(), "Apollo");
      EXPECT_EQ(interval->find("task_name")->as_string(), "Landing");
      carried = true;
    }
  EXPECT_TRUE(carried);
  auto ctx = activity::logger::CURRENT_FLUSH_CTX->lock();
  ASSERT_TRUE(ctx->has_value());
  EXPECT_EQ((*ctx)->project, (state::Selection{7, "Apollo"})) << "the flush sees the new choice";
  EXPECT_EQ((*ctx)->counters, tracking::input_counters_init());
}

// Hooks that never come up end the activity thread alone: the page hears why, nothing is
// logged and tracking stays on.
TEST_F(TrackingCommands, HooksThatDoNotComeUpEndOnlyTheActivityThread) {
  ASSERT_TRUE(activity::window::stop_input_hooks());
  input_.fail_install("no display");
  periods_.hooks_ready_wait = 60ms;
  periods_.activity_tick = 10ms;
  const std::uint32_t session = start();
  ASSERT_TRUE(app().wait_for("tracking-error", "\"hook_timeout\""));
  ASSERT_TRUE(eventually([] { return !activity::logger::CURRENT_FLUSH_CTX->lock()->has_value(); }));
  EXPECT_TRUE(console_.contains("❌ Hooks installation timed out"));
  EXPECT_EQ(app().texts({"tracking-initializing", "tracking-hooks-ready", "tracking-error"}),
            (Lines{"tracking-initializing \"hooks\"", "tracking-error \"hook_timeout\""}));
  EXPECT_TRUE(state::TRACKING_ACTIVE);
  std::this_thread::sleep_for(periods_.activity_tick * 3);
  EXPECT_EQ(neighbours_.count("log_activity"), 0u);
  EXPECT_EQ(neighbours_.count("end_current_session"), 0u);
  EXPECT_FALSE(console_.contains(fmt::format("Screenshot thread {} ended", session)));
}

// After the turn limit the activity thread tells the page, ends the logger session and
// itself; tracking stays on and the other threads run on until the page stops.
TEST_F(TrackingCommands, TurnLimitEndsTheActivityThreadAndItsLoggerSession) {
  periods_.activity_turn_limit = 5;
  const std::uint32_t session = start();
  ASSERT_TRUE(app().wait_for("tracking-auto-stopped",
                             R"({"reason":"safety_limit","message":"Tracking was automatically )"
                             R"(stopped after 7 days. Please restart tracking."})"));
  ASSERT_TRUE(eventually([&] {
    return console_.contains(fmt::format("🏁 NATIVE: Activity thread {} ended", session));
  }));
  EXPECT_TRUE(console_.contains(
      "⚠️ NATIVE: Activity thread hit 7-day safety limit — stopping tracking"));
  EXPECT_EQ(neighbours_.count("end_current_session"), 1u);
  EXPECT_TRUE(state::TRACKING_ACTIVE);
  EXPECT_FALSE(activity::logger::CURRENT_FLUSH_CTX->lock()->has_value());
  ASSERT_TRUE(eventually([&] {
    return console_.contains(fmt::format("📸 NATIVE: Screenshot thread {} starting", session));
  }));
  EXPECT_FALSE(console_.contains(fmt::format("Screenshot thread {} ended", session)));

  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  EXPECT_TRUE(console_.contains(fmt::format("🏁 NATIVE: Screenshot thread {} ended", session)));
}

// Captures come a frequency apart; a new frequency restarts the count; frequency 0 stops
// them with one line.
TEST_F(TrackingCommands, ScreenshotsFollowTheFrequencyAsItChanges) {
  periods_.minute = 20ms;
  settings()->screenshot_frequency = 1;
  settings()->blur_screenshot = true;
  neighbours_.set_capture_paths({"/media/a.webp", "/media/b.webp"});
  const auto started = Steady::now();
  start();
  ASSERT_TRUE(neighbours_.wait_for("capture_and_queue_screenshot", 2));
  // Captures run as jobs a little after the thread starts them, each at least a minute after
  // the one before and the first a minute after the timer started: never more than one a
  // minute since the start.
  const auto shots = neighbours_.calls_of("capture_and_queue_screenshot");
  EXPECT_LE(static_cast<std::int64_t>(shots.size()), (Steady::now() - started) / periods_.minute);
  EXPECT_TRUE(console_.contains(
      "📸 NATIVE: Screenshot frequency changed 0 → 1 min — resetting timer"));
  EXPECT_EQ(shots[0].text, "capture_and_queue_screenshot(blur)");
  ASSERT_TRUE(app().wait_for("screenshot-captured", R"(["/media/a.webp","/media/b.webp"])"));
  EXPECT_EQ(tracking::take_pending_screenshot_path(), "/media/a.webp");

  // Paused, the thread neither captures nor looks at the frequency; a capture already under
  // way settles meanwhile.
  state::TRACKING_PAUSED = true;
  std::this_thread::sleep_for(50ms);
  const std::size_t before = neighbours_.count("capture_and_queue_screenshot");
  tracking::SCREENSHOT_FREQUENCY_MINUTES = 3;
  tracking::BLUR_SCREENSHOTS = false;
  const auto changed_at = Steady::now();
  state::TRACKING_PAUSED = false;
  ASSERT_TRUE(eventually([&] {
    return console_.contains(
        "📸 NATIVE: Screenshot frequency changed 1 → 3 min — resetting timer");
  }));
  ASSERT_TRUE(neighbours_.wait_for("capture_and_queue_screenshot", before + 1));
  const auto next = neighbours_.calls_of("capture_and_queue_screenshot").back();
  EXPECT_GE(next.at - changed_at, periods_.minute * 3);
  EXPECT_EQ(next.text, "capture_and_queue_screenshot(clear)") << "the blur mirror is read anew";

  tracking::SCREENSHOT_FREQUENCY_MINUTES = 0;
  ASSERT_TRUE(eventually([&] {
    return console_.contains(
        "📸 NATIVE: Screenshots disabled by policy — pausing screenshot timer");
  }));
  const std::size_t stopped = neighbours_.count("capture_and_queue_screenshot");
  std::this_thread::sleep_for(periods_.minute * 5);
  EXPECT_LE(neighbours_.count("capture_and_queue_screenshot"), stopped + 1) << "one under way";
  const auto lines = console_.out_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "📸 NATIVE: Screenshots disabled by policy — pausing screenshot timer"),
            1);
}

// The capture job: skipped while paused; otherwise every path is announced, none included,
// and only a non-empty capture replaces the pending path.
TEST_F(TrackingCommands, CaptureJobSkipsWhilePausedAndAnnouncesWhatItSaved) {
  struct Case {
    bool paused;
    std::vector<std::string> paths;
    std::optional<std::string> event;
    std::optional<std::string> pending;
  };
  const Case cases[] = {
      {true, {"/media/x.webp"}, std::nullopt, "/media/old.webp"},
      {false, {}, "[]", "/media/old.webp"},
      {false,
       {"/media/d1.webp", "/media/d2.webp", "/media/d3.webp"},
       R"(["/media/d1.webp","/media/d2.webp","/media/d3.webp"])",
       "/media/d1.webp"},
  };
  for (const Case& c : cases) {
    app().clear();
    neighbours_.clear();
    console_.clear();
    state::TRACKING_PAUSED = c.paused;
    neighbours_.set_capture_paths(c.paths);
    tracking::set_pending_screenshot_path("/media/old.webp");
    capture_screenshot_job(app(), false);
    EXPECT_EQ(app().texts({"screenshot-captured"}),
              c.event ? Lines{"screenshot-captured " + *c.event} : Lines{});
    EXPECT_EQ(neighbours_.count("capture_and_queue_screenshot"), c.paused ? 0u : 1u);
    EXPECT_EQ(
        console_.contains("📸 NATIVE: Screenshot skipped — break active at execution time"),
        c.paused);
    EXPECT_EQ(tracking::take_pending_screenshot_path(), c.pending);
  }
}

// The policy switches the recording on (not before the thread's start delay) and off, a pause
// keeps it paused, and a stop leaves it off with one stop of the recorder.
TEST_F(TrackingCommands, RecordingFollowsThePolicyAndThePause) {
  settings()->video_recording_enabled = true;
  settings()->organization_video_recording_enabled = true;
  settings()->blur_screenshot = true;
  start();
  ASSERT_TRUE(app().wait_for("screen-recording-started", "true"));
  ASSERT_TRUE(neighbours_.wait_for("start_screen_recording(blur)", 1));
  const auto phase = app().find("tracking-phase", "\"recording\"");
  ASSERT_TRUE(phase);
  EXPECT_GE(neighbours_.calls_of("start_screen_recording").front().at - phase->at,
            periods_.recording_thread_start_delay);
  EXPECT_TRUE(state::RECORDING_ACTIVE);
  EXPECT_TRUE(console_.contains("🎥 NATIVE: Recording policy enabled — starting screen recording"));

  EXPECT_EQ(text(call("pause_tracking_users_activity")), "Tracking paused successfully");
  ASSERT_TRUE(neighbours_.wait_for("pause_screen_recording", 3)) << "repeated each turn";
  EXPECT_EQ(text(call("resume_tracking_users_activity")), "Tracking resumed successfully");
  const std::size_t resumed = neighbours_.count("resume_screen_recording");
  ASSERT_TRUE(neighbours_.wait_for("resume_screen_recording", resumed + 2)) << "each turn again";

  tracking::RECORDING_POLICY_ENABLED = false;
  ASSERT_TRUE(app().wait_for("screen-recording-stopped", "true"));
  EXPECT_EQ(neighbours_.count("stop_screen_recording"), 1u);
  EXPECT_TRUE(eventually([] { return !state::RECORDING_ACTIVE; }));
  tracking::RECORDING_POLICY_ENABLED = true;
  ASSERT_TRUE(eventually([] { return app().count("screen-recording-started") == 2; }));
  EXPECT_TRUE(neighbours_.wait_for("start_screen_recording", 2));

  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  EXPECT_FALSE(state::RECORDING_ACTIVE);
  // Every recording started was stopped: once by the policy, once for the stop (and one more
  // of each should the thread have started one just as the stop came).
  EXPECT_GE(neighbours_.count("stop_screen_recording"), 2u);
  EXPECT_TRUE(eventually([&] {
    return neighbours_.count("start_screen_recording") ==
           neighbours_.count("stop_screen_recording");
  }));
  EXPECT_EQ(app().count("screen-recording-stopped"), 1u);
}

// A stop during the recording thread's first short wait: it leaves without touching the
// recording.
TEST_F(TrackingCommands, StopBeforeTheRecordingThreadLooksLeavesRecordingAlone) {
  periods_.recording_thread_first_check = 10s;
  settings()->video_recording_enabled = true;
  settings()->organization_video_recording_enabled = true;
  const std::uint32_t session = start();
  ASSERT_TRUE(eventually([&] {
    return console_.contains(fmt::format("🎥 NATIVE: Recording thread {} starting", session));
  }));
  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  EXPECT_TRUE(console_.contains(fmt::format(
      "🎥 NATIVE: Recording thread {} exiting before start — tracking stopped", session)));
  EXPECT_EQ(neighbours_.count("start_screen_recording"), 0u);
  EXPECT_EQ(neighbours_.count("stop_screen_recording"), 0u);
  EXPECT_EQ(app().count("screen-recording-started"), 0u);
}

// Stop flushes, marks the summary for re-sync before the logger session ends, waits for the
// threads, answers, and only later synchronises and then archives the stopped session.
TEST_F(TrackingCommands, StopFlushesEndsJoinsThenSyncsAndArchives) {
  db::Pool& pool = process_db();
  const std::uint32_t session = start();
  ASSERT_TRUE(app().wait_for("tracking-hooks-ready", "true"));
  ASSERT_TRUE(neighbours_.wait_for("run_browser_url_poller", 1));
  const std::string logger_session = fmt::format("stop-order-{}", session);
  neighbours_.set_session_id(logger_session);
  db::SessionSummary summary;
  summary.session_id = logger_session;
  summary.synced_to_server = true;
  ASSERT_TRUE(db::upsert_session_summary(pool, summary).ok());
  std::optional<std::int64_t> flag_at_end;
  neighbours_.on_call([&](const std::string& call) {
    if (call == "end_session_safely")
      flag_at_end = db::get_session_synced_flag(pool, logger_session).value_or(std::nullopt);
  });
  state::TRACKING_PAUSED = true;
  neighbours_.clear();

  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  const Lines stop_calls = neighbours_.call_texts();
  ASSERT_GE(stop_calls.size(), 3u);
  EXPECT_EQ(Lines(stop_calls.begin(), stop_calls.begin() + 3),
            (Lines{"force_flush", "get_current_session_id", "end_session_safely"}));
  EXPECT_EQ(flag_at_end, 0);
  EXPECT_FALSE(state::TRACKING_ACTIVE);
  EXPECT_FALSE(state::TRACKING_PAUSED);
  EXPECT_TRUE(state::BACKGROUND_THREADS->lock()->empty());
  const std::size_t completed = line_index("✅ NATIVE: stop_tracking_users_activity completed");
  // Each thread's last word (its end, or its exit when it came up only after the stop) comes
  // before the answer.
  for (const char* thread : {"Activity", "Screenshot"}) {
    const std::string name = fmt::format("NATIVE: {} thread {} ", thread, session);
    EXPECT_LT(last_line_index(name), completed) << thread;
    EXPECT_TRUE(console_.contains(name + "ended") || console_.contains(name + "exiting"));
  }
  EXPECT_LT(line_index("🔄 Session summary flagged for re-sync with final values"), completed);
  EXPECT_LT(line_index("📦 Initiating post-tracking sync and archival..."), completed);

  ASSERT_TRUE(neighbours_.wait_for("archive_synced_sessions", 1));
  EXPECT_EQ(neighbours_.call_texts(),
            (Lines{"force_flush", "get_current_session_id", "end_session_safely", "trigger_sync",
                   "archive_synced_sessions(" + logger_session + ")"}));
  EXPECT_GE(neighbours_.calls_of("trigger_sync").front().at -
                neighbours_.calls_of("end_session_safely").front().at,
            periods_.post_stop_delay);
  ASSERT_TRUE(eventually([&] { return console_.contains("📦 Archival completed:\narchived\n"); }));

  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Already stopped");
  EXPECT_TRUE(console_.contains(
      "⚠️ NATIVE: stop_tracking_users_activity called but tracking is already stopped — "
      "ignoring"));
  EXPECT_EQ(neighbours_.count("force_flush"), 1u);
}

// The post-stop task reports a failed synchronisation and archives anyway.
TEST_F(TrackingCommands, PostStopTaskArchivesEvenWhenTheSyncFails) {
  periods_installed_.emplace(periods_);
  struct Case {
    Result<std::string> sync;
    Result<std::string> archive;
    Lines err;
  };
  const Case cases[] = {
      {Err{std::string("offline")},
       std::string("report\n"),
       {"⚠️ Post-stop sync failed: offline"}},
      {std::string("Sync completed"),
       Err{std::string("disk full")},
       {"⚠️ Archival failed: disk full"}},
  };
  for (const Case& c : cases) {
    console_.clear();
    neighbours_.clear();
    neighbours_.set_sync_result(c.sync);
    neighbours_.set_archive_result(c.archive);
    rt::block_on(run_post_tracking_tasks("s-9"));
    EXPECT_EQ(neighbours_.call_texts(), (Lines{"trigger_sync", "archive_synced_sessions(s-9)"}));
    EXPECT_EQ(console_.err_lines(), c.err);
  }
}

// A stop during a break only clears the break state; a stop without a logger session marks
// nothing and starts no post-stop work.
TEST_F(TrackingCommands, StopDuringABreakOrWithoutALoggerSession) {
  neighbours_.fail_start_session("database locked");
  start();
  EXPECT_TRUE(console_.contains("❌ Failed to start logger session: database locked"));
  ASSERT_TRUE(neighbours_.wait_for("run_browser_url_poller", 1));
  state::BREAK_ACTIVE = true;
  tracking::BREAK_STARTED_AT = 1'700'000'000;
  *tracking::BREAK_DB_ID->lock() = "break-1";
  neighbours_.clear();

  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  EXPECT_EQ(neighbours_.call_texts(), (Lines{"get_current_session_id", "end_session_safely"}));
  EXPECT_TRUE(console_.contains(
      "☕ NATIVE: Break active at stop time — clearing atomics only, DB row stays open"));
  EXPECT_FALSE(tracking::is_on_break());
  EXPECT_EQ(*tracking::BREAK_DB_ID->lock(), "");
  EXPECT_FALSE(console_.contains("Session summary flagged"));
  EXPECT_FALSE(console_.contains("📦 Initiating post-tracking sync and archival..."));
  std::this_thread::sleep_for(periods_.post_stop_delay * 5);
  EXPECT_EQ(neighbours_.count("trigger_sync"), 0u);
}

// A thread of a stopped session that outlives the join's budget ends by itself once a new
// session runs: it neither keeps ticking beside the new one nor takes its flush context.
TEST_F(TrackingCommands, StopThenStartLeavesNoThreadOfTheOldSession) {
  periods_.activity_tick = 20ms;
  periods_.thread_join_budget = 50ms;
  const std::uint32_t old_session = start();
  ASSERT_TRUE(neighbours_.wait_for("log_activity", 1));
  neighbours_.hold_log_activity();
  ASSERT_TRUE(neighbours_.wait_until_held());  // the old thread is stuck in a tick

  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  EXPECT_TRUE(console_.contains("⚠️ Timeout waiting for threads, forcing exit"));
  const std::uint32_t new_session = start();
  EXPECT_TRUE(eventually([&] { return console_.contains("⚠️ Hooks already installed"); }));

  neighbours_.release_log_activity();
  ASSERT_TRUE(eventually([&] {
    return console_.contains(fmt::format("🏁 NATIVE: Activity thread {} ended", old_session));
  }));
  EXPECT_FALSE(console_.contains(fmt::format("🏁 NATIVE: Activity thread {} ended", new_session)));
  EXPECT_TRUE(activity::logger::CURRENT_FLUSH_CTX->lock()->has_value());
  EXPECT_EQ(neighbours_.count("end_current_session"), 0u);

  // Ticks go on at the new session's pace alone.
  const std::size_t before = neighbours_.count("log_activity");
  ASSERT_TRUE(neighbours_.wait_for("log_activity", before + 3));
  const auto ticks = neighbours_.calls_of("log_activity");
  for (std::size_t i = before + 1; i < ticks.size(); ++i)
    EXPECT_GE(ticks[i].at - ticks[i - 1].at, periods_.activity_tick) << "tick " << i;
}

// A stop that comes while the start-up task still runs: the start-up goes no further, never
// announces "active", and the logger session it started is the one the stop ends.
TEST_F(TrackingCommands, StopDuringStartUpSilencesTheLateStart) {
  const std::uint32_t session = start_held_in_logger_start();
  ASSERT_TRUE(neighbours_.wait_for("start_new_session", 1));

  std::future<Answer> stopped =
      std::async(std::launch::async, [&] { return call("stop_tracking_users_activity"); });
  ASSERT_TRUE(eventually([] { return !state::TRACKING_ACTIVE; }));
  release_logger_start();
  EXPECT_EQ(text(stopped.get()), "Tracking stopped successfully");
  ASSERT_TRUE(eventually([&] {
    return console_.contains(fmt::format("Tracking session {} ended during start-up", session));
  }));
  EXPECT_EQ(app().texts({"tracking-status", "tracking-phase"}),
            (Lines{"tracking-status " + status("initializing", session),
                   "tracking-phase \"lightweight\""}));
  const Lines calls = neighbours_.call_texts();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(Lines(calls.begin(), calls.begin() + 4),
            (Lines{"start_new_session(none)", "force_flush", "get_current_session_id",
                   "end_session_safely"}));
  EXPECT_FALSE(console_.contains(fmt::format("Activity thread {} starting", session)));
}

// The same when the stop comes during the last wait before "active".
TEST_F(TrackingCommands, StopBeforeActiveSuppressesIt) {
  periods_.tracking_active_delay = 300ms;
  periods_installed_.emplace(periods_);
  const std::uint32_t session = state::TRACKING_START_COUNT.load();
  EXPECT_EQ(text(call("start_tracking_users_activity")), "Tracking initialization started");
  ASSERT_TRUE(app().wait_for("tracking-phase", "\"screenshot\""));
  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  ASSERT_TRUE(eventually([&] {
    return console_.contains(fmt::format("Tracking session {} ended during start-up", session));
  }));
  EXPECT_FALSE(app().find("tracking-status", status("active", session)));
}

// A start accepted while a stop is still ending its session: the stop joins only the threads
// of the session it stopped, and the new session opens its logger session after the old one
// has ended. The new session keeps ticking.
TEST_F(TrackingCommands, StartDuringAStopKeepsItsThreadsAndTicks) {
  periods_.activity_tick = 20ms;
  const std::uint32_t old_session = start();
  ASSERT_TRUE(neighbours_.wait_for("log_activity", 1));
  std::atomic<bool> asked{false};
  std::promise<Answer> restarted;
  neighbours_.on_call([&](const std::string& c) {
    if (c == "end_session_safely" && !asked.exchange(true))
      restarted.set_value(call("start_tracking_users_activity"));
  });
  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  auto answer = restarted.get_future();
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  neighbours_.on_call({});
  EXPECT_EQ(text(answer.get()), "Tracking initialization started");
  const std::uint32_t new_session = old_session + 1;
  ASSERT_TRUE(app().wait_for("tracking-status", status("active", new_session)));
  settled_.push_back(new_session);

  EXPECT_TRUE(state::TRACKING_ACTIVE);
  const std::size_t before = neighbours_.count("log_activity");
  ASSERT_TRUE(neighbours_.wait_for("log_activity", before + 3)) << "the new session ticks";
  EXPECT_FALSE(console_.contains(fmt::format("🏁 NATIVE: Activity thread {} ended", new_session)));
  EXPECT_TRUE(console_.contains(fmt::format("🏁 NATIVE: Activity thread {} ended", old_session)));
  const Lines calls = neighbours_.call_texts();
  const auto ended = std::find(calls.begin(), calls.end(), "end_session_safely");
  const auto opened = std::find(calls.rbegin(), calls.rend(), "start_new_session(none)");
  ASSERT_NE(ended, calls.end());
  ASSERT_NE(opened, calls.rend());
  EXPECT_LT(ended - calls.begin(), calls.rend() - opened - 1)
      << "the new logger session opens after the old one ended";
  EXPECT_EQ(neighbours_.count("end_session_safely"), 1u);
  EXPECT_NE(tracking::services().get_current_session_id(), "");
}

// A break started while the start-up task is opening its logger session: the break's end of
// the logger session waits for that opening, so no logger session stays open with tracking
// off.
TEST_F(TrackingCommands, BreakDuringStartUpEndsTheLoggerSessionItOpens) {
  db::Pool& pool = process_db();
  const std::uint32_t session = start_held_in_logger_start();
  ASSERT_TRUE(neighbours_.wait_for("start_new_session", 1));

  tracking::BreakRequest request;
  request.break_type = "coffee";
  request.intended_seconds = 600;
  auto started = std::async(std::launch::async,
                            [&] { return tracking::start_break_tracking(request, &pool); });
  ASSERT_TRUE(eventually([] { return !state::TRACKING_ACTIVE; }));
  release_logger_start();
  auto answer = started.get();
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(eventually([&] {
    return console_.contains(fmt::format("Tracking session {} ended during start-up", session));
  }));
  const Lines calls = neighbours_.call_texts();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Lines(calls.begin(), calls.begin() + 3),
            (Lines{"start_new_session(none)", "force_flush", "end_session_safely"}));
  EXPECT_EQ(tracking::services().get_current_session_id(), "") << "no logger session left open";
  ASSERT_TRUE(tracking::end_break_tracking(&pool));
}

// The browser poller's last visit at a stop goes in under the logger session it belongs to,
// with its end and length: the stop ends the poller (real loop, real poll period) before it
// ends the logger session.
TEST_F(TrackingCommands, StopStoresTheLastBrowserVisitWithItsEnd) {
  db::Pool& pool = process_db();
  periods_.browser_poll = state::Periods{}.browser_poll;
  tracking::ScopedServices keep{tracking::services()};
  tracking::update_services([](tracking::TrackingServices& s) {
    s.start_new_session = [](std::optional<std::string> user) {
      return activity::logger::start_new_session(std::move(user));
    };
    s.end_session_safely = [] { activity::logger::end_session_safely(); };
    s.get_current_session_id = [] { return activity::logger::get_current_session_id(); };
    s.run_browser_url_poller = [](std::stop_token stop) {
      activity::browser_url::run_browser_url_poller(std::move(stop));
    };
  });
  platform::desktop::FakeWindowSource windows;
  platform::desktop::FakeAccessibilitySource trees;
  constexpr platform::desktop::WindowId kBrowser = 900;
  windows.set_process(10, "/opt/google/chrome/chrome");
  windows.show(kBrowser, {"Page - Google Chrome", 10});
  platform::desktop::FakeAccessible bar;
  bar.control_type = platform::desktop::ControlType::Edit;
  bar.name = "Address and search bar";
  bar.value = "https://a.test/";
  platform::desktop::FakeAccessible window;
  window.name = "window";
  window.children = {bar};
  trees.set_tree(kBrowser, window);

  start();
  const std::string logger_session = activity::logger::get_current_session_id();
  ASSERT_FALSE(logger_session.empty());
  auto visits = [&] {
    Lines out;
    auto conn = pool.acquire();
    if (!conn) return out;
    auto stmt = (*conn)->prepare(
        "SELECT event_type, duration FROM browser_events WHERE session_id = ? ORDER BY rowid");
    if (!stmt) return out;
    stmt->bind(1, logger_session);
    while (stmt->step().value_or(false))
      out.push_back(fmt::format("{}|{}", stmt->get_text("event_type").value_or(""),
                                stmt->get_int64("duration").value_or(-1)));
    return out;
  };
  ASSERT_TRUE(eventually([&] { return !visits().empty(); }, 20s));
  const std::uint64_t seen = platform::unix_seconds();
  ASSERT_TRUE(eventually([&] { return platform::unix_seconds() >= seen + 2; }));

  EXPECT_EQ(text(call("stop_tracking_users_activity")), "Tracking stopped successfully");
  const Lines stored = visits();
  ASSERT_EQ(stored.size(), 2u) << fmt::format("{}", fmt::join(stored, ", "));
  EXPECT_EQ(stored[0], "visit_started|0");
  EXPECT_TRUE(stored[1].starts_with("visit_ended|"));
  EXPECT_NE(stored[1], "visit_ended|0");
  EXPECT_FALSE(console_.contains("⚠️ No active session - browser activity ignored"));
  EXPECT_LT(line_index("🏁 Browser URL poller stopped"),
            line_index("✅ NATIVE: stop_tracking_users_activity completed"));
}

// The start-up's table reaches the real logger: a session started through it is the
// logger's current one, and ending it through the table ends it there.
TEST_F(TrackingCommands, InstalledServicesReachTheLogger) {
  process_db();
  tracking::ScopedServices keep{tracking::services()};
  install_tracking_services();
  const tracking::TrackingServices& real = tracking::services();
  auto started = real.start_new_session(std::string("42"));
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(real.get_current_session_id(), *started);
  EXPECT_EQ(activity::logger::get_current_session_id(), *started);
  real.end_session_safely();
  EXPECT_EQ(activity::logger::get_current_session_id(), "");
  auto again = real.end_current_session();
  EXPECT_TRUE(again.ok()) << "no session: said and skipped";
  EXPECT_TRUE(console_.contains(
      "⚠️ end_current_session called but no active session — skipping duplicate end"));
  EXPECT_TRUE(neighbours_.calls().empty());
}

}  // namespace
}  // namespace vl::commands
