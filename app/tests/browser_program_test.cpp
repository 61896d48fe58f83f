// The real program tracking on a desktop with a window manager and an accessibility bus, a
// real Chromium in front: the browser's visit is stored, and the program's own window keeps
// answering another process's accessibility queries while the poller reads the browser.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
#include "testing/chromium.h"
#include "testing/fake_service.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "driven_agent.h"
#include "program_process.h"

namespace vl::e2e {
namespace {

namespace fs = std::filesystem;
namespace desktop = platform::desktop;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kMainTitle = "Vantrell Desktop App";
constexpr std::string_view kVisitPath = "/visit";
constexpr std::string_view kVisitTitle = "Release notes";

// An interval every 5 s; no screenshot and no timed sync while the test runs.
constexpr std::string_view kPeriods =
    "activity_turn=250,activity_tick=5000,screenshot_turn=250,minute=600000,heartbeat=4000,"
    "sync_minute=720000,auto_sync=3600000,startup_auto_sync_delay=3600000";

// The page the browser shows, served beside the employee's routes.
void serve_visit(Service& service) {
  service.on("GET", kVisitPath,
             Reply{.body = fmt::format("<!doctype html><title>{}</title><h1>{}</h1><p>Fixed.</p>",
                                       kVisitTitle, kVisitTitle),
                   .content_type = "text/html"});
}

// The visit's address as the browser's address bar shows it.
std::string visit_address(const Service& service) {
  return fmt::format("127.0.0.1:{}{}", service.port(), kVisitPath);
}

constexpr std::string_view kQuit = R"js(
  setTimeout(() => window.vlShell.invoke("quit_app").catch(() => {}), 0);
  return true;
)js";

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
  serve_visit(service);
  Desktop desktop_view;
  ASSERT_NE(desktop_view.display(), nullptr);

  Agent agent(service);
  testing::Program& program = agent.program();
  ASSERT_TRUE(agent.start(kPeriods));
  auto logs = [&] {
    const int exit = program.pid > 0 ? program.wait_exit(0s) : -2;
    return fmt::format("\n--- program {}",
                       exit == -1 ? "running" : fmt::format("ended with {}", exit)) +
           agent.logs();
  };

  ASSERT_TRUE(agent.until(kSignInFormReady)) << logs();
  ASSERT_TRUE(
      agent.until(Agent::with(kSignIn, {{"email", std::string(kEmail)}, {"password", "secret-1"}})))
      << logs();
  ASSERT_TRUE(agent.until(kSignedIn)) << logs();
  ASSERT_TRUE(agent.until(Agent::with(kPickTask, {{"task", std::string(kTaskName)}}))) << logs();
  ASSERT_TRUE(
      agent.until(Agent::with(kPressAndSee, {{"text", "Start Tracking"}, {"status", "started"}})))
      << logs();

  // The program's window joins the accessibility bus some time after it is shown.
  Answer before;
  ASSERT_TRUE(eventually([&] { return (before = ask_main_window(program.pid)).named; }, 60s))
      << describe(before) << logs();
  before = ask_main_window(program.pid);
  EXPECT_TRUE(before.named && before.children > 0) << describe(before);
  EXPECT_LT(before.took, 1s) << "before the browser: " << describe(before);

  // Chromium comes up showing the page and is brought to the front.
  testing::Chromium chromium(service.url(kVisitPath));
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
          return v.find(visit_address(service)) != std::string::npos;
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

  ASSERT_TRUE(agent.until(kQuit, 10s)) << logs();
  EXPECT_EQ(program.wait_exit(60s), 0) << logs();
}

}  // namespace
}  // namespace vl::e2e
