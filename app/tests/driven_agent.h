#pragma once

// The real program driven as a user would: a fake service answering a signed-in employee on
// the port the test build's pages were built with (VL_E2E_SERVICE_PORT), scripts run in its
// pages through the test driver of test builds, the user's input made with XTest. The program
// is VL_APP_BINARY.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "json/text.h"
#include "json/value.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "page_driver.h"
#include "program_process.h"

namespace vl::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeService;
using testing::RecordedRequest;
using testing::Reply;
using testing::run_in_page;

constexpr std::string_view kEmail = "ana@example.com";
constexpr std::int64_t kUserId = 41;
constexpr std::int64_t kProjectId = 3;
constexpr std::int64_t kTaskId = 7;
constexpr std::string_view kTaskName = "Write docs";

constexpr std::string_view kSyncPath = "/api/v1/logs/bulk-upload/desktop-activity";
constexpr std::string_view kUploadPath = "/api/v1/media/upload";
constexpr std::string_view kHeartbeatPath = "/api/v1/auth/desktop/heartbeat";

inline std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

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

  std::string url(std::string_view path = "") const { return fake_.url(path); }
  int port() const { return fake_.port(); }
  // A route of a test's own, beside the employee's.
  void on(std::string_view method, std::string_view path, Reply reply) {
    fake_.on(method, path, std::move(reply));
  }
  std::vector<RecordedRequest> requests_to(std::string_view path) const {
    return fake_.requests_to(path);
  }

 private:
  static Reply json_reply(std::string body, int status = 200) {
    return Reply{.status = status, .body = std::move(body), .content_type = "application/json"};
  }

  FakeService fake_{VL_E2E_SERVICE_PORT};
};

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

inline std::size_t count_of(const std::string& text, std::string_view what) {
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

// The program with its page driver, the service's address and the periods given.
class Agent {
 public:
  explicit Agent(const Service& service) : service_(service) {}
  Agent(const Service& service, std::string binary) : service_(service) {
    program_.binary = std::move(binary);
  }

  // Empty periods: the program's own; the start is done once the page driver answers.
  ::testing::AssertionResult start(std::string_view periods) {
    program_.start({{"API_BASE_URL", service_.url()},
                    {"VL_PUBLIC_PROBES", service_.url()},
                    {"VL_PERIODS", std::string(periods)},
                    {"VL_TEST_DRIVER", driver_.string()},
                    {"XDG_CONFIG_HOME", (program_.dir / "config").string()}});
    if (periods.empty()) {
      if (!until("return true;", 60s)) {
        return ::testing::AssertionFailure() << "the page driver does not answer" << logs();
      }
    } else if (!eventually(
                   [&] { return contains(fmt::format("⏱️ Periods overridden: {}", periods)); },
                   30s)) {
      return ::testing::AssertionFailure() << "the program did not take the periods" << logs();
    }
    return ::testing::AssertionSuccess();
  }

  // Polls the page script until it answers true.
  bool until(std::string_view script, std::chrono::milliseconds limit = 90s,
             std::string_view window = "main") {
    last_answer_.clear();
    return eventually(
        [&] {
          auto answer = run_in_page(driver_, script, window);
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
  const fs::path& driver() const { return driver_; }

 private:
  const Service& service_;
  testing::Program program_;
  fs::path driver_ = program_.dir / "driver.sock";
  std::string last_answer_;
};

}  // namespace vl::e2e
