// The whole agent end to end: the real program under Xvfb with a private keyring, its page
// driven as a user would through the test driver of test builds, the user's input made with
// XTest, and the service faked on the local port the test build's pages were built with.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "db/connection.h"
#include "json/text.h"
#include "json/value.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "driven_agent.h"
#include "program_process.h"
#include "program_window.h"

namespace vl::e2e {
namespace {

// Short periods: an interval every 5 s (the activity turn checks every 250 ms), a screenshot
// every 6 s, a heartbeat every 4 s. The timed syncs wait an hour (the auto-sync's first pass
// too, which would otherwise come soon after start-up), so a session is sent once, after its
// stop, however slow the machine.
constexpr std::string_view kTrackingPeriods =
    "activity_turn=250,activity_tick=5000,screenshot_turn=250,minute=6000,heartbeat=4000,"
    "post_stop_delay=500,upload_tick=2000,upload_backoff_step=1000,sync_minute=720000,"
    "auto_sync=3600000,startup_auto_sync_delay=3600000";
// The run that is killed takes no screenshot, so no file is cut off half written, and sends
// nothing before the kill.
constexpr std::string_view kKilledPeriods =
    "activity_turn=250,activity_tick=5000,screenshot_turn=250,minute=600000,heartbeat=4000,"
    "post_stop_delay=500,upload_tick=2000,upload_backoff_step=1000,sync_minute=720000,"
    "auto_sync=3600000,startup_auto_sync_delay=3600000";
// The run after the kill: the auto-sync turns every 2 s, so what the killed run kept is sent
// soon after the page has restored the session.
constexpr std::string_view kRecoveryPeriods =
    "activity_turn=250,activity_tick=5000,heartbeat=4000,upload_tick=2000,auto_sync=2000,"
    "startup_auto_sync_delay=500";
constexpr auto kTick = 5s;
constexpr auto kTurn = 250ms;

double unix_now_precise() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One interval as the service received it.
struct Interval {
  std::string id;
  std::string session_id;
  std::int64_t start = 0;
  std::int64_t duration = 0;
  std::int64_t input = 0;  // keystrokes, clicks and moves
  std::optional<std::int64_t> project_id;
  std::optional<std::int64_t> task_id;
  std::optional<std::int64_t> user_id;
  std::string notes;
};

std::optional<std::int64_t> integer_of(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v ? v->as_int64() : std::nullopt;
}

std::string text_of(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v && v->type() == json::Value::Type::String ? v->as_string() : std::string();
}

// The intervals of every session payload the service accepted, in the order they came.
std::vector<Interval> intervals_sent(const std::vector<RecordedRequest>& payloads) {
  std::vector<Interval> out;
  for (const RecordedRequest& request : payloads) {
    auto body = json::parse(request.body);
    if (!body) continue;
    const json::Value* list = body->find("intervals");
    if (!list || !list->is_array()) continue;
    for (const json::Value& item : list->as_array()) {
      Interval i;
      i.id = text_of(item, "id");
      i.session_id = text_of(item, "session_id");
      i.start = integer_of(item, "timestamp").value_or(0);
      i.duration = integer_of(item, "interval_duration").value_or(0);
      for (const char* key : {"keystrokes", "mouse_clicks", "mouse_moves"})
        i.input += integer_of(item, key).value_or(0);
      i.project_id = integer_of(item, "project_id");
      i.task_id = integer_of(item, "task_id");
      i.user_id = integer_of(item, "user_id");
      i.notes = text_of(item, "notes");
      out.push_back(std::move(i));
    }
  }
  return out;
}

// The intervals of one session, oldest first.
std::vector<Interval> of_session(const std::vector<Interval>& all, const std::string& session) {
  std::vector<Interval> out;
  for (const Interval& i : all)
    if (i.session_id == session) out.push_back(i);
  std::sort(out.begin(), out.end(),
            [](const Interval& a, const Interval& b) { return a.start < b.start; });
  return out;
}

// What the program's database holds of its newest logger session: whether it has ended and
// its partial interval's notes ("" without one).
struct LastSession {
  std::string id;
  bool ended = false;
  std::size_t partial_intervals = 0;
};

std::optional<LastSession> last_session(const fs::path& data_home) {
  fs::path file;
  for (const char* folder : {"Vantrell", "Vantrell-Dev"})
    if (fs::exists(data_home / folder / "vantrell.db")) file = data_home / folder / "vantrell.db";
  auto conn = db::Connection::open(file);
  if (file.empty() || !conn) return std::nullopt;
  auto newest = conn->prepare(
      "SELECT session_id, end_time IS NOT NULL AS ended FROM session_summaries "
      "ORDER BY start_time DESC, rowid DESC LIMIT 1");
  if (!newest || !newest->step().value_or(false)) return std::nullopt;
  LastSession last;
  last.id = newest->get_text("session_id").value_or("");
  last.ended = newest->get_int64("ended").value_or(0) != 0;
  auto partial = conn->prepare(
      "SELECT COUNT(*) AS n FROM activity_intervals WHERE session_id = ? AND "
      "notes = 'partial_interval_on_stop'");
  if (!partial) return std::nullopt;
  partial->bind(1, last.id);
  if (!partial->step().value_or(false)) return std::nullopt;
  last.partial_intervals = static_cast<std::size_t>(partial->get_int64("n").value_or(0));
  return last;
}

constexpr std::string_view kExitFromCloseDialog = R"js(
  const dialog = document.querySelector('[data-testid="close-dialog"]');
  const exit = dialog && [...dialog.querySelectorAll("button")].find(
      (b) => ["Exit Application", "Stop Tracking & Exit"].includes(b.textContent.trim()));
  if (!exit) return false;
  exit.click();
  return true;
)js";

TEST(EndToEnd, AWorkingSessionReachesTheServiceAndACrashLosesAtMostOneTick) {
  Service service;
  Hands hands;
  ASSERT_NE(hands.display(), nullptr);
  Agent agent(service);

  // ---- a working session: sign in, pick a task, track, stop, track again, quit --------
  ASSERT_TRUE(agent.start(kTrackingPeriods));
  ASSERT_TRUE(agent.until(kSignInFormReady)) << agent.logs();
  ASSERT_TRUE(agent.until(
      Agent::with(kSignIn, {{"email", std::string(kEmail)}, {"password", "secret-1"}}), 10s))
      << agent.logs();
  ASSERT_TRUE(agent.until(kSignedIn)) << agent.logs();
  ASSERT_TRUE(agent.start_tracking());
  // Two ticks and a screenshot upload, with the user at work meanwhile.
  ASSERT_TRUE(agent.work_until_ticks(hands, 2, [&] { return agent.contains("✅ UPLOAD: "); }));

  ASSERT_TRUE(agent.until(
      Agent::with(kPressAndSee, {{"text", "Stop Tracking"}, {"status", "notTracking"}})))
      << agent.logs();
  ASSERT_TRUE(eventually([&] { return !service.requests_to(kSyncPath).empty(); }, 60s))
      << agent.logs();
  const auto payloads = service.requests_to(kSyncPath);

  // Tracking again, and the quit comes while it runs.
  const std::size_t ticks_so_far = agent.count("📊 Activity logged");
  ASSERT_TRUE(agent.until("window.__e2ePressed = {}; return true;", 10s)) << agent.logs();
  ASSERT_TRUE(
      agent.until(Agent::with(kPressAndSee, {{"text", "Start Tracking"}, {"status", "started"}})))
      << agent.logs();
  ASSERT_TRUE(agent.work_until_ticks(hands, ticks_so_far + 1));

  // The window's close button asks; the page's dialog ends the program.
  {
    Window main = 0;
    ASSERT_TRUE(eventually([&] {
      main = testing::window_of(hands.display(), DefaultRootWindow(hands.display()),
                                agent.program().pid, "Vantrell Desktop App");
      return main != 0;
    }));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = main;
    event.xclient.message_type = XInternAtom(hands.display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(hands.display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(hands.display(), main, False, NoEventMask, &event);
    XFlush(hands.display());
  }
  ASSERT_TRUE(agent.until(kExitFromCloseDialog, 30s)) << agent.logs();
  ASSERT_EQ(agent.program().wait_exit(90s), 0) << agent.logs();
  EXPECT_TRUE(agent.contains("✅ Graceful shutdown sequence completed")) << agent.logs();
  const std::size_t first_run_payloads = service.requests_to(kSyncPath).size();

  // The quit stopped tracking: the session it ended has its partial interval and its end.
  const auto quit = last_session(agent.program().dir / "data");
  ASSERT_TRUE(quit) << agent.logs();
  EXPECT_TRUE(quit->ended) << quit->id;
  EXPECT_EQ(quit->partial_intervals, 1u) << quit->id;
  EXPECT_EQ(agent.count("✅ force_flush: partial interval saved"), 2u) << agent.logs();

  // The stopped session's payload: its intervals one after another, the task's, with the
  // input.
  ASSERT_EQ(payloads.size(), 1u) << agent.logs();
  EXPECT_EQ(payloads[0].header("Authorization").value_or("").rfind("Bearer ey", 0), 0u);
  const auto first = intervals_sent(payloads);
  ASSERT_GE(first.size(), 3u) << payloads[0].body << agent.logs();
  const std::string worked_session = first.front().session_id;
  const auto worked = of_session(first, worked_session);
  ASSERT_EQ(worked.size(), first.size()) << "one session only: " << payloads[0].body;
  std::int64_t input = 0;
  for (std::size_t i = 0; i < worked.size(); ++i) {
    SCOPED_TRACE(worked[i].id);
    EXPECT_EQ(worked[i].user_id, kUserId);
    EXPECT_EQ(worked[i].project_id, kProjectId);
    EXPECT_EQ(worked[i].task_id, kTaskId);
    EXPECT_GE(worked[i].duration, 1);
    if (i > 0) {
      EXPECT_EQ(worked[i].start, worked[i - 1].start + worked[i - 1].duration);
    }
    input += worked[i].input;
  }
  EXPECT_GT(input, 0) << payloads[0].body;
  EXPECT_EQ(worked.back().notes, "partial_interval_on_stop");

  // A screenshot went up as a WebP file.
  const auto uploads = service.requests_to(kUploadPath);
  ASSERT_FALSE(uploads.empty());
  {
    const auto& parts = uploads.front().parts;
    auto file =
        std::find_if(parts.begin(), parts.end(), [](const auto& p) { return p.name == "file"; });
    ASSERT_NE(file, parts.end());
    EXPECT_EQ(file->content_type, "image/webp");
    EXPECT_TRUE(file->filename.ends_with(".webp")) << file->filename;
    EXPECT_EQ(file->content.substr(0, 4), "RIFF");
    EXPECT_EQ(file->content.substr(8, 4), "WEBP");
  }

  // The native session heartbeat, and the page's own requests on the same service.
  const auto beats = service.requests_to(kHeartbeatPath);
  ASSERT_FALSE(beats.empty());
  EXPECT_NE(beats.front().body.find("\"deviceId\""), std::string::npos) << beats.front().body;
  EXPECT_EQ(beats.front().header("Authorization").value_or("").rfind("Bearer ", 0), 0u);
  EXPECT_FALSE(service.requests_to("/api/v1/me").empty());
  EXPECT_FALSE(service.requests_to("/api/v1/logs/attendance/heartbeat").empty());

  // ---- a crash while tracking --------------------------------------------------------
  // The page restores the signed-in session by itself.
  ASSERT_TRUE(agent.start(kKilledPeriods));
  ASSERT_TRUE(agent.until(kSignedIn)) << agent.logs();
  const double started = unix_now_precise();
  ASSERT_TRUE(agent.start_tracking());
  ASSERT_TRUE(agent.work_until_ticks(hands, 2));
  hands.work_for(2s);
  const auto payloads_before_kill = service.requests_to(kSyncPath);
  const double killed = unix_now_precise();
  agent.program().kill_hard();

  // ---- the next start sends what the killed run kept, once ---------------------------
  const auto restarted = std::chrono::steady_clock::now();
  ASSERT_TRUE(agent.start(kRecoveryPeriods));
  ASSERT_TRUE(agent.until(kSignedIn)) << agent.logs();
  // How long the user waits for the tracker card with a remembered session (not a limit).
  std::printf("start with a remembered session to the tracker card: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - restarted)
                                         .count()));
  std::vector<Interval> crashed;
  ASSERT_TRUE(eventually(
      [&] {
        const auto all = intervals_sent(service.requests_to(kSyncPath));
        for (const Interval& i : all) {
          if (i.session_id != worked_session && i.start >= static_cast<std::int64_t>(started) - 1) {
            // Its intervals may come over more than one pass (one parked and recovered).
            crashed = of_session(all, i.session_id);
            return crashed.size() >= 2;
          }
        }
        return false;
      },
      90s))
      << agent.logs();
  // A few more auto-sync turns: nothing more may come of the killed run.
  std::this_thread::sleep_for(6s);
  ASSERT_TRUE(agent.until(R"js(
    setTimeout(() => window.vlShell.invoke("quit_app").catch(() => {}), 0);
    return true;
  )js",
                          10s))
      << agent.logs();
  EXPECT_EQ(agent.program().wait_exit(90s), 0) << agent.logs();

  // The killed run's intervals run from its start to its last tick without a gap; only the
  // time after the last tick (at most one tick and a turn) is lost.
  ASSERT_GE(crashed.size(), 2u);
  for (const Interval& i : intervals_sent(payloads_before_kill))
    EXPECT_NE(i.session_id, crashed.front().session_id) << "the killed run sent nothing";
  EXPECT_GE(payloads_before_kill.size(), first_run_payloads);
  // What the quit kept of its session went up after it: the partial interval once.
  const auto quit_sent = of_session(intervals_sent(service.requests_to(kSyncPath)), quit->id);
  EXPECT_EQ(std::count_if(quit_sent.begin(), quit_sent.end(),
                          [](const Interval& i) { return i.notes == "partial_interval_on_stop"; }),
            1);
  for (std::size_t i = 1; i < crashed.size(); ++i) {
    EXPECT_EQ(crashed[i].start, crashed[i - 1].start + crashed[i - 1].duration);
  }
  EXPECT_LE(static_cast<double>(crashed.front().start), started + 30)
      << "the first interval starts with the tracking";
  const double covered_until = static_cast<double>(crashed.back().start + crashed.back().duration);
  const double lost = killed - covered_until;
  const double allowed = std::chrono::duration<double>(kTick + kTurn).count() + 2.0;
  EXPECT_LE(lost, allowed) << "seconds lost: " << lost;
  EXPECT_GE(lost, -1.0) << "an interval reaches past the kill";

  // Nothing was sent twice: every interval once, every screenshot once.
  std::set<std::string> ids;
  for (const Interval& i : intervals_sent(service.requests_to(kSyncPath))) {
    EXPECT_TRUE(ids.insert(i.id).second) << "interval sent twice: " << i.id;
  }
  std::set<std::string> files;
  for (const RecordedRequest& upload : service.requests_to(kUploadPath)) {
    for (const auto& part : upload.parts) {
      if (part.name == "file") {
        EXPECT_TRUE(files.insert(part.filename).second) << part.filename;
      }
    }
  }
}

}  // namespace
}  // namespace vl::e2e
