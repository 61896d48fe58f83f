// The real program tracking on a desktop with a window manager and an accessibility bus, a
// real Chromium in front: the browser's visit is stored, and the program's own window keeps
// answering another process's accessibility queries while the poller reads the browser.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/text.h"
#include "json/value.h"
#include "platform/desktop/accessibility.h"
#include "platform/desktop/fake/window.h"
#include "testing/fake_service.h"
#include "testing/jwt.h"
#include "testing/temp_dir.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "page_driver.h"
#include "program_process.h"

namespace vl::e2e {
namespace {

namespace fs = std::filesystem;
namespace desktop = platform::desktop;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::eventually;
using testing::Reply;

constexpr std::string_view kEmail = "ana@example.com";
constexpr std::string_view kTaskName = "Write docs";
constexpr std::string_view kMainTitle = "Vantrell Desktop App";
constexpr std::string_view kVisitPath = "/visit";
constexpr std::string_view kVisitTitle = "Release notes";

// An interval every 5 s; no screenshot and no timed sync while the test runs.
constexpr std::string_view kPeriods =
    "activity_turn=250,activity_tick=5000,screenshot_turn=250,minute=600000,heartbeat=4000,"
    "sync_minute=720000,auto_sync=3600000";

Reply json_reply(std::string body) {
  return Reply{.body = std::move(body), .content_type = "application/json"};
}

// The service of a signed-in employee with one task, on the port the test build's pages were
// built with; it also serves the page the browser shows.
class Service {
 public:
  Service() {
    fake_.allow_origin("vantrell://localhost");
    fake_.on("GET", "/", Reply{.body = "203.0.113.7"});
    fake_.on("GET", "/health", Reply{.body = "ok"});
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    fake_.on("POST", "/api/v1/auth/login/desktop",
             json_reply(fmt::format(
                 R"({{"accessToken":"{}","refreshToken":"refresh-1",)"
                 R"("tokenExpiry":{{"accessToken":{},"refreshToken":{}}},"expiresIn":604800,)"
                 R"("user":{{"userId":41,"employeeId":7,"fullName":"Ana","email":"{}",)"
                 R"("accessLevel":"user","organisation":"Org","organisationId":9}}}})",
                 testing::jwt_expiring_at(now + 7 * 86'400, kEmail), now + 7 * 86'400,
                 now + 30 * 86'400, kEmail)));
    fake_.on("GET", "/api/v1/logs/bulk-upload/desktop-activity/today-totals",
             json_reply(R"({"totalSeconds":0})"));
    fake_.on("POST", "/api/v1/auth/desktop/heartbeat", Reply{.status = 204});
    fake_.on("POST", "/api/v1/auth/desktop/session/logout", json_reply(R"({"success":true})"));
    fake_.on("POST", "/api/v1/logs/bulk-upload/desktop-activity",
             json_reply(R"({"success":true})"));
    fake_.on("GET", "/api/v1/me",
             json_reply(R"({"shiftLength":"08:00","screenshotFrequency":{"frequency":1},)"
                        R"("blurScreenshot":false,"callTimeout":false,"colorPalette":null})"));
    fake_.on("GET", "/api/v1/organisation/projects/currentUser",
             json_reply(fmt::format(R"({{"projects":[{{"id":3,"projectName":"Engine",)"
                                    R"("isArchived":false,"tasks":[{{"id":7,"taskName":"{}",)"
                                    R"("timeSpent":0}}]}}]}})",
                                    kTaskName)));
    fake_.on("GET", "/api/v1/organisation/breaks/currentUser",
             json_reply(R"({"activeBreaks":[]})"));
    fake_.on("POST", "/api/v1/logs/attendance/heartbeat", json_reply(R"({"ok":true})"));
    fake_.on("GET", std::string(kVisitPath),
             Reply{.body = fmt::format("<!doctype html><title>{}</title><h1>{}</h1><p>Fixed.</p>",
                                       kVisitTitle, kVisitTitle),
                   .content_type = "text/html"});
  }

  std::string url(std::string_view path = "") const { return fake_.url(path); }
  std::string visit_address() const {
    return fmt::format("127.0.0.1:{}{}", fake_.port(), kVisitPath);
  }

 private:
  testing::FakeService fake_{VL_E2E_SERVICE_PORT};
};

// Page scripts; each answers true once its step is done.
constexpr std::string_view kSignIn = R"js(
  const email = document.getElementById("signin-email");
  if (!email || email.disabled) return false;
  const setValue = (element, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  };
  setValue(email, "ana@example.com");
  setValue(document.getElementById("signin-password"), "secret-1");
  await new Promise((resolve) => setTimeout(resolve, 200));
  document.querySelector('form button[type="submit"]').click();
  return true;
)js";

constexpr std::string_view kSignedIn = R"js(
  return location.pathname === "/" && !!document.querySelector('[data-testid="tracker-card"]');
)js";

constexpr std::string_view kPickTask = R"js(
  const card = document.querySelector('[data-testid="tracker-card"]');
  if (card?.querySelector("h2")?.textContent.includes("Write docs")) return true;
  const list = document.querySelector('[data-testid="assigned-tasks"]');
  const row = list && [...list.children].find((r) => r.querySelector("p")?.textContent === "Write docs");
  const select = row && [...row.querySelectorAll("button")].find(
      (b) => b.textContent.trim() === "Select");
  if (select && !select.disabled) select.click();
  return false;
)js";

constexpr std::string_view kStartTracking = R"js(
  const card = document.querySelector('[data-testid="tracker-card"]');
  if (!card) return false;
  if (card.dataset.status === "started") return true;
  const button = [...card.querySelectorAll("button")].find(
      (b) => b.textContent.trim() === "Start Tracking");
  if (button && !button.disabled && !window.__started) {
    window.__started = true;
    button.click();
  }
  return false;
)js";

constexpr std::string_view kQuit = R"js(
  setTimeout(() => window.vlShell.invoke("quit_app").catch(() => {}), 0);
  return true;
)js";

// A real Chromium showing `address` with its accessibility on, as a screen reader's session
// has it; in a process group of its own that goes with it.
class Chromium {
 public:
  explicit Chromium(const std::string& address) {
    const std::string profile = "--user-data-dir=" + profile_.path().string();
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    std::string enabled = "ACCESSIBILITY_ENABLED=1";
    environment.push_back(enabled.data());
    environment.push_back(nullptr);
    const char* argv[] = {"chromium",
                          "--no-sandbox",
                          "--disable-gpu",
                          "--no-first-run",
                          "--disable-background-networking",
                          "--disable-component-update",
                          "--disable-sync",
                          "--password-store=basic",
                          "--force-renderer-accessibility",
                          profile.c_str(),
                          address.c_str(),
                          nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      std::freopen("/dev/null", "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      execve("/usr/bin/chromium", const_cast<char* const*>(argv), environment.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  ~Chromium() {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

 private:
  testing::TempDir profile_;
  pid_t pid_ = -1;
};

// The window manager's view of the display, as a pager asks it.
class Desktop {
 public:
  Desktop() : display_(XOpenDisplay(nullptr)) {}
  ~Desktop() {
    if (display_) XCloseDisplay(display_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  Display* display() const { return display_; }

  // The managed window whose class is `name` (any case); 0 when none.
  Window client_of_class(std::string_view name) const {
    for (Window w : windows(root_property("_NET_CLIENT_LIST"))) {
      XClassHint hint{};
      if (!XGetClassHint(display_, w, &hint)) continue;
      const bool match = lower(hint.res_class ? hint.res_class : "") == name ||
                         lower(hint.res_name ? hint.res_name : "") == name;
      if (hint.res_class) XFree(hint.res_class);
      if (hint.res_name) XFree(hint.res_name);
      if (match) return w;
    }
    return 0;
  }
  Window active() const {
    auto list = windows(root_property("_NET_ACTIVE_WINDOW"));
    return list.empty() ? 0 : list.front();
  }
  // Asks the window manager to bring the window to the front, as a pager does.
  void activate(Window w) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

 private:
  static std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }
  Atom root_property(const char* name) const { return XInternAtom(display_, name, False); }
  std::vector<Window> windows(Atom property) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 1024, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data) {
      if (format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        out.assign(ids, ids + count);
      }
      XFree(data);
    }
    return out;
  }

  Display* display_;
};

// The addresses and titles of the browser visits in the program's database.
std::vector<std::string> stored_visits(const fs::path& data) {
  std::vector<std::string> out;
  if (!fs::exists(data)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (entry.path().filename() != "vantrell.db") continue;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 2000);
      sqlite3_stmt* query = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT url, page_title FROM browser_events", -1, &query,
                             nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
          auto text = [&](int column) {
            const auto* t = sqlite3_column_text(query, column);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
          };
          out.push_back(text(0) + " | " + text(1));
        }
      }
      sqlite3_finalize(query);
    }
    sqlite3_close(db);
  }
  return out;
}

struct Answer {
  bool named = false;  // the program's window answered with its title
  std::size_t children = 0;
  Clock::duration took{};
};

// This process asks the program's main window, over the accessibility bus, for its name and
// children.
Answer ask_main_window(pid_t program) {
  desktop::FakeWindowSource windows;
  windows.show(1, {std::string(kMainTitle), program});
  const auto start = Clock::now();
  Answer a;
  if (auto root = desktop::accessibility_source().window_root(1)) {
    a.named = root->name() == kMainTitle;
    if (auto children = root->children()) a.children = children->size();
  }
  a.took = Clock::now() - start;
  return a;
}

std::string describe(const Answer& a) {
  return fmt::format("named {} children {} in {} ms", a.named, a.children,
                     std::chrono::duration_cast<std::chrono::milliseconds>(a.took).count());
}

TEST(BrowserProgram, RecordsChromiumsVisitAndItsOwnWindowStaysAccessible) {
  Service service;
  Desktop desktop_view;
  ASSERT_NE(desktop_view.display(), nullptr);

  testing::Program program;
  const fs::path driver = program.dir / "driver.sock";
  program.start({{"API_BASE_URL", service.url()},
                 {"VL_PUBLIC_PROBES", service.url()},
                 {"VL_PERIODS", std::string(kPeriods)},
                 {"VL_TEST_DRIVER", driver.string()},
                 {"XDG_CONFIG_HOME", (program.dir / "config").string()}});
  std::string last;
  auto until = [&](std::string_view script, std::chrono::seconds limit = 90s) {
    return eventually(
        [&] {
          auto answer = testing::run_in_page(driver, script);
          if (auto* value = std::get_if<json::Value>(&answer)) {
            if (*value == json::Value(true)) return true;
            last = json::dump(*value);
          } else {
            last = std::get<std::string>(answer);
          }
          std::this_thread::sleep_for(200ms);
          return false;
        },
        limit);
  };
  auto logs = [&] {
    const int exit = program.pid > 0 ? program.wait_exit(0s) : -2;
    return fmt::format(
        "\n--- program {}\n--- last page answer: {}\n--- stdout:\n{}\n--- stderr:\n{}",
        exit == -1 ? "running" : fmt::format("ended with {}", exit), last, program.out(),
        program.err());
  };

  ASSERT_TRUE(until(kSignIn)) << logs();
  ASSERT_TRUE(until(kSignedIn)) << logs();
  ASSERT_TRUE(until(kPickTask)) << logs();
  ASSERT_TRUE(until(kStartTracking)) << logs();

  // The program's window joins the accessibility bus some time after it is shown.
  Answer before;
  ASSERT_TRUE(eventually([&] { return (before = ask_main_window(program.pid)).named; }, 60s))
      << describe(before) << logs();
  before = ask_main_window(program.pid);
  EXPECT_TRUE(before.named && before.children > 0) << describe(before);
  EXPECT_LT(before.took, 1s) << "before the browser: " << describe(before);

  // Chromium comes up showing the page and is brought to the front.
  Chromium chromium(service.url(kVisitPath));
  Window browser = 0;
  ASSERT_TRUE(
      eventually([&] { return (browser = desktop_view.client_of_class("chromium")) != 0; }, 90s))
      << "no Chromium window managed";
  ASSERT_TRUE(eventually(
      [&] {
        if (desktop_view.active() == browser) return true;
        desktop_view.activate(browser);
        return false;
      },
      30s))
      << "Chromium's window was not activated";

  // The visit reaches the database while the poller reads the browser; the program's window
  // answers all the while.
  std::vector<Answer> during;
  std::vector<std::string> visits;
  const bool recorded = eventually(
      [&] {
        during.push_back(ask_main_window(program.pid));
        visits = stored_visits(program.dir / "data");
        return std::any_of(visits.begin(), visits.end(), [&](const std::string& v) {
          return v.find(service.visit_address()) != std::string::npos;
        });
      },
      120s);
  EXPECT_TRUE(recorded) << "visits: " << fmt::format("{}", fmt::join(visits, "; ")) << logs();
  // A few more polls of the same page, then the window is asked again.
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(500ms);
    during.push_back(ask_main_window(program.pid));
  }
  Clock::duration slowest{};
  for (std::size_t i = 0; i < during.size(); ++i) {
    slowest = std::max(slowest, during[i].took);
    EXPECT_TRUE(during[i].named) << "query " << i << ": " << describe(during[i]);
    EXPECT_LT(during[i].took, 1s) << "query " << i << ": " << describe(during[i]);
  }

  std::printf("visits stored: %s\n%zu queries of the program's window, the slowest %lld ms\n",
              fmt::format("{}", fmt::join(visits, "; ")).c_str(), during.size(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));

  ASSERT_TRUE(until(kQuit, 10s)) << logs();
  EXPECT_EQ(program.wait_exit(60s), 0) << logs();
}

}  // namespace
}  // namespace vl::e2e
