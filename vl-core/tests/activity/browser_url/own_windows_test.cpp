// The program's own GTK windows stay accessible to other processes while the address poller
// reads a browser's address bar in the same process.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "a11y_support.h"
#include "activity/browser_url/address_bar.h"
#include "platform/desktop/fake/window.h"
#include "state/periods.h"

namespace vl::activity::browser_url {
namespace {

using Clock = std::chrono::steady_clock;

struct Query {
  bool found = false;
  long long ms = -1;
};

// Another process asks this process's accessibility tree for the element named `name`.
Query query_own_window(const char* name) {
  const std::string cmd =
      std::string(VL_A11Y_QUERY) + " " + std::to_string(getpid()) + " '" + name + "'";
  FILE* out = popen(cmd.c_str(), "r");
  if (!out) return {};
  Query q;
  if (std::fscanf(out, "%lld", &q.ms) != 1) q.ms = -1;
  q.found = pclose(out) == 0;
  return q;
}

// A GTK window of this process, its loop on a thread of its own (the toolkit's accessibility
// bridge answers on it).
class OwnWindow {
 public:
  OwnWindow() {
    loop_ = std::thread([this] {
      gtk_init(nullptr, nullptr);
      GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(window), "Agent window");
      GtkWidget* label = gtk_label_new("Tracking");
      atk_object_set_name(gtk_widget_get_accessible(label), "Own status");
      gtk_container_add(GTK_CONTAINER(window), label);
      gtk_widget_show_all(window);
      ready_ = true;
      while (!quit_) g_main_context_iteration(nullptr, TRUE);
    });
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~OwnWindow() {
    quit_ = true;
    g_main_context_wakeup(nullptr);
    loop_.join();
  }

 private:
  std::atomic<bool> ready_{false};
  std::atomic<bool> quit_{false};
  std::thread loop_;
};

// An answer within 5 s: a loaded machine slows a sound answer to a few seconds (3.8 s with
// twenty suites on eight cores), while a poller that holds the toolkit's bridge makes the
// answers grow to many seconds and then stop.
constexpr long long kAnswerMs = 5000;

TEST(OwnWindows, AnswerOtherProcessesWhileThePollerReadsABrowser) {
  state::ScopedPeriods periods(state::fast_periods());
  OwnWindow own;
  // The window's application registers with the accessibility bus some time after it starts.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  Query before;
  while (!(before = query_own_window("Own status")).found && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(before.found);
  before = query_own_window("Own status");
  EXPECT_TRUE(before.found);
  EXPECT_LT(before.ms, kAnswerMs) << "before any poll";

  // A browser-like window in front, and the poller reading its address meanwhile.
  test::ChildProcess browser(
      {VL_A11Y_WINDOW, "Docs - Chromium", "Address and search bar", "example.com/", "button"});
  platform::desktop::FakeWindowSource windows;
  windows.set_process(browser.pid(), "/usr/bin/chromium");
  windows.show(7, {"Docs - Chromium", browser.pid()});
  std::atomic<int> reads{0};
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop) {
      if (get_browser_url() == "https://example.com/") ++reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  while (reads < 3 && Clock::now() < deadline + std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(reads.load(), 3) << "the browser's address was never read";

  for (int i = 0; i < 3; ++i) {
    const Query during = query_own_window("Own status");
    EXPECT_TRUE(during.found) << "while polling, query " << i;
    EXPECT_LT(during.ms, kAnswerMs) << "while polling, query " << i;
  }
  stop = true;
  poller.join();

  const Query after = query_own_window("Own status");
  EXPECT_TRUE(after.found);
  EXPECT_LT(after.ms, kAnswerMs) << "after the polls";
}

}  // namespace
}  // namespace vl::activity::browser_url
