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

#include "program_process.h"
#include "program_window.h"

namespace vl::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;

constexpr std::string_view kEmail = "ana@example.com";
constexpr std::int64_t kUserId = 41;
constexpr std::int64_t kProjectId = 3;
constexpr std::int64_t kTaskId = 7;
constexpr std::string_view kTaskName = "Write docs";

constexpr std::string_view kSyncPath = "/api/v1/logs/bulk-upload/desktop-activity";
constexpr std::string_view kUploadPath = "/api/v1/media/upload";
constexpr std::string_view kHeartbeatPath = "/api/v1/auth/desktop/heartbeat";

// Short periods: an interval every 5 s (the activity turn checks every 250 ms), a screenshot
// every 6 s, a heartbeat every 4 s. The timed syncs wait an hour, so a session is sent once,
// after its stop, however slow the machine.
constexpr std::string_view kTrackingPeriods =
    "activity_turn=250,activity_tick=5000,screenshot_turn=250,minute=6000,heartbeat=4000,"
    "post_stop_delay=500,upload_tick=2000,upload_backoff_step=1000,sync_minute=720000,"
    "auto_sync=3600000";
// The run that is killed takes no screenshot, so no file is cut off half written, and sends
// nothing before the kill.
constexpr std::string_view kKilledPeriods =
    "activity_turn=250,activity_tick=5000,screenshot_turn=250,minute=600000,heartbeat=4000,"
    "post_stop_delay=500,upload_tick=2000,upload_backoff_step=1000,sync_minute=720000,"
    "auto_sync=3600000";
// The run after the kill: the auto-sync turns every 2 s, so what the killed run kept is sent
// soon after the page has restored the session.
constexpr std::string_view kRecoveryPeriods =
    "activity_turn=250,activity_tick=5000,heartbeat=4000,upload_tick=2000,auto_sync=2000,"
    "startup_auto_sync_delay=500";
constexpr auto kTick = 5s;
constexpr auto kTurn = 250ms;

std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

double unix_now_precise() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The service as it answers a signed-in employee with one project and one task; the page's
// own requests come from the program's origin.
class Service {
 public:
  Service() {
    fake_.allow_origin("vantrell://localhost");
    // The public probes and the address echo.
    fake_.on("GET", "/", Reply{.body = "203.0.113.7"});
    fake_.on("GET", "/health", Reply{.body = "ok"});

    const std::int64_t now = unix_now();
    const std::string access = testing::jwt_expiring_at(now + 7 * 86'400, kEmail);
    fake_.on("POST", "/api/v1/auth/login/desktop",
             json_reply(fmt::format(
                 R"({{"accessToken":"{}","refreshToken":"refresh-1",)"
                 R"("tokenExpiry":{{"accessToken":{},"refreshToken":{}}},"expiresIn":604800,)"
                 R"("user":{{"userId":{},"employeeId":7,"fullName":"Ana","email":"{}",)"
                 R"("accessLevel":"user","organisation":"Org","organisationId":9}}}})",
                 access, now + 7 * 86'400, now + 30 * 86'400, kUserId, kEmail)));
    fake_.on("GET", "/api/v1/logs/bulk-upload/desktop-activity/today-totals",
             json_reply(R"({"totalSeconds":0})"));
    fake_.on("POST", std::string(kHeartbeatPath), Reply{.status = 204});
    fake_.on("POST", "/api/v1/auth/desktop/session/logout", json_reply(R"({"success":true})"));
    fake_.on("POST", std::string(kSyncPath), json_reply(R"({"success":true})"));
    fake_.on("POST", std::string(kUploadPath), [](const RecordedRequest& request) {
      std::string name = "screenshot.webp";
      for (const auto& part : request.parts)
        if (part.name == "file") name = part.filename;
      std::string body = R"({"success":true,"data":{"id":9,"url":"https://media.test/a.webp",)"
                         R"("type":"image","fileName":)";
      json::append_string(body, name);
      body += R"(,"uploadedAt":1700000000}})";
      return json_reply(body, 201);
    });

    // The page's own requests.
    fake_.on("GET", "/api/v1/me",
             json_reply(R"({"shiftLength":"08:00","screenshotFrequency":{"frequency":1},)"
                        R"("blurScreenshot":false,"callTimeout":false,"colorPalette":null})"));
    fake_.on("GET", "/api/v1/organisation/projects/currentUser",
             json_reply(fmt::format(R"({{"projects":[{{"id":{},"projectName":"Engine",)"
                                    R"("isArchived":false,"tasks":[{{"id":{},"taskName":"{}",)"
                                    R"("timeSpent":0}}]}}]}})",
                                    kProjectId, kTaskId, kTaskName)));
    fake_.on("GET", "/api/v1/organisation/breaks/currentUser",
             json_reply(R"({"activeBreaks":[]})"));
    fake_.on("POST", "/api/v1/logs/attendance/heartbeat", json_reply(R"({"ok":true})"));
  }

  std::string url() const { return fake_.url(); }
  std::vector<RecordedRequest> requests_to(std::string_view path) const {
    return fake_.requests_to(path);
  }

 private:
  static Reply json_reply(std::string body, int status = 200) {
    return Reply{.status = status, .body = std::move(body), .content_type = "application/json"};
  }

  FakeService fake_{VL_E2E_SERVICE_PORT};
};

// Runs `script`, the body of an async function, in the page of window `label` through the
// program's test driver at `socket`; the value it returns, or what went wrong.
std::variant<json::Value, std::string> run_in_page(const fs::path& socket, std::string_view script,
                                                   std::string_view label = "main") {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("no socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::string("the driver does not answer");
  }
  std::string request = "{\"window\":";
  json::append_string(request, label);
  request += ",\"script\":";
  json::append_string(request, script);
  request += "}\n";
  std::string_view rest = request;
  while (!rest.empty()) {
    const ssize_t sent = ::write(fd, rest.data(), rest.size());
    if (sent <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  std::string answer;
  char buffer[4096];
  while (answer.empty() || answer.back() != '\n') {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  auto parsed = json::parse(answer);
  if (!parsed) return "unreadable answer: " + answer;
  if (const json::Value* error = parsed->find("error")) {
    return error->type() == json::Value::Type::String ? error->as_string() : answer;
  }
  const json::Value* value = parsed->find("value");
  return value ? *value : json::Value();
}

// The user's hands: pointer moves and presses of a key that types nothing, made with XTest,
// which the activity counters see as real input.
class Hands {
 public:
  Hands() : display_(XOpenDisplay(nullptr)) {}
  ~Hands() {
    if (display_) XCloseDisplay(display_);
  }
  Hands(const Hands&) = delete;
  Hands& operator=(const Hands&) = delete;

  Display* display() const { return display_; }

  void work_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
      XTestFakeMotionEvent(display_, -1, 5 + (step * 37) % 300, 5 + (step * 53) % 200, CurrentTime);
      if (step % 4 == 0) {
        XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, shift, False, CurrentTime);
      }
      XFlush(display_);
      std::this_thread::sleep_for(50ms);
    }
  }

 private:
  Display* display_;
};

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

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Page scripts. Each returns true once its step is done, so a test polls it.
constexpr std::string_view kSignInFormReady = R"js(
  const email = document.getElementById("signin-email");
  return !!email && !email.disabled;
)js";

constexpr std::string_view kSignIn = R"js(
  const setValue = (element, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  };
  setValue(document.getElementById("signin-email"), email);
  setValue(document.getElementById("signin-password"), password);
  await new Promise((resolve) => setTimeout(resolve, 200));
  document.querySelector('form button[type="submit"]').click();
  return true;
)js";

constexpr std::string_view kSignedIn = R"js(
  return location.pathname === "/" && !!document.querySelector('[data-testid="tracker-card"]');
)js";

constexpr std::string_view kPickTask = R"js(
  const card = document.querySelector('[data-testid="tracker-card"]');
  if (card?.querySelector("h2")?.textContent.includes(task)) return true;
  const list = document.querySelector('[data-testid="assigned-tasks"]');
  const row = list && [...list.children].find((r) => r.querySelector("p")?.textContent === task);
  const select = row && [...row.querySelectorAll("button")].find(
      (b) => b.textContent.trim() === "Select");
  if (select && !select.disabled) select.click();
  return false;
)js";

// Clicks the tracker card's button with the text once, then reports whether the card shows
// the status.
constexpr std::string_view kPressAndSee = R"js(
  const card = document.querySelector('[data-testid="tracker-card"]');
  if (!card) return false;
  if (card.dataset.status === status) return true;
  const button = [...card.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
  if (button && !button.disabled && !window.__e2ePressed?.[text]) {
    window.__e2ePressed = { ...(window.__e2ePressed ?? {}), [text]: true };
    button.click();
  }
  return false;
)js";

constexpr std::string_view kExitFromCloseDialog = R"js(
  const dialog = document.querySelector('[data-testid="close-dialog"]');
  const exit = dialog && [...dialog.querySelectorAll("button")].find(
      (b) => ["Exit Application", "Stop Tracking & Exit"].includes(b.textContent.trim()));
  if (!exit) return false;
  exit.click();
  return true;
)js";

// The program with its page driver, the service's address and the periods given.
class Agent {
 public:
  explicit Agent(const Service& service) : service_(service) {}

  ::testing::AssertionResult start(std::string_view periods) {
    program_.start({{"API_BASE_URL", service_.url()},
                    {"VL_PUBLIC_PROBES", service_.url()},
                    {"VL_PERIODS", std::string(periods)},
                    {"VL_TEST_DRIVER", driver_.string()},
                    {"XDG_CONFIG_HOME", (program_.dir / "config").string()}});
    if (!eventually([&] { return contains(fmt::format("⏱️ Periods overridden: {}", periods)); },
                    30s)) {
      return ::testing::AssertionFailure() << "the program did not take the periods" << logs();
    }
    return ::testing::AssertionSuccess();
  }

  // Polls the page script until it answers true.
  bool until(std::string_view script, std::chrono::milliseconds limit = 90s) {
    last_answer_.clear();
    return eventually(
        [&] {
          auto answer = run_in_page(driver_, script);
          if (auto* value = std::get_if<json::Value>(&answer)) {
            if (*value == json::Value(true)) return true;
            last_answer_ = json::dump(*value);
          } else {
            last_answer_ = std::get<std::string>(answer);
          }
          std::this_thread::sleep_for(200ms);
          return false;
        },
        limit);
  }

  // The page script with a constant for each value first.
  static std::string with(std::string_view script,
                          const std::map<std::string, std::string>& values) {
    std::string out;
    for (const auto& [name, value] : values) {
      out += "const " + name + " = ";
      json::append_string(out, value);
      out += ";\n";
    }
    return out + std::string(script);
  }

  // Picks the task on the page and starts tracking with the tracker card's button.
  ::testing::AssertionResult start_tracking() {
    if (!until(with(kPickTask, {{"task", std::string(kTaskName)}}))) {
      return ::testing::AssertionFailure() << "the task was not picked" << logs();
    }
    if (!until(with(kPressAndSee, {{"text", "Start Tracking"}, {"status", "started"}}))) {
      return ::testing::AssertionFailure() << "tracking did not start" << logs();
    }
    return ::testing::AssertionSuccess();
  }

  // The user works until this run has logged `ticks` intervals and `also` holds.
  ::testing::AssertionResult work_until_ticks(Hands& hands, std::size_t ticks,
                                              const std::function<bool()>& also = {}) {
    if (!eventually(
            [&] {
              hands.work_for(500ms);
              return count("📊 Activity logged") >= ticks && (!also || also());
            },
            120s)) {
      return ::testing::AssertionFailure() << "no " << ticks << " ticks" << logs();
    }
    return ::testing::AssertionSuccess();
  }

  bool contains(std::string_view line) const {
    return program_.out().find(line) != std::string::npos;
  }
  std::size_t count(std::string_view line) const { return count_of(program_.out(), line); }
  std::string logs() const {
    return fmt::format("\n--- last page answer: {}\n--- stdout:\n{}\n--- stderr:\n{}", last_answer_,
                       program_.out(), program_.err());
  }

  testing::Program& program() { return program_; }

 private:
  const Service& service_;
  testing::Program program_;
  fs::path driver_ = program_.dir / "driver.sock";
  std::string last_answer_;
};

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
  ASSERT_GE(first.size(), 3u) << payloads[0].body;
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
  ASSERT_TRUE(agent.start(kRecoveryPeriods));
  ASSERT_TRUE(agent.until(kSignedIn)) << agent.logs();
  std::vector<Interval> crashed;
  ASSERT_TRUE(eventually(
      [&] {
        const auto all = intervals_sent(service.requests_to(kSyncPath));
        for (const Interval& i : all) {
          if (i.session_id != worked_session && i.start >= static_cast<std::int64_t>(started) - 1) {
            crashed = of_session(all, i.session_id);
            return true;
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
