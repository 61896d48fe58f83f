// The address of a real Chromium's page, read through the accessibility bus the way the poller
// reads it. Needs a display and an accessibility bus (testing/run-with x11,a11y) and
// /usr/bin/chromium.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "activity/browser_url/address_bar.h"
#include "platform/desktop/fake/window.h"
#include "testing/chromium.h"
#include "testing/fake_service.h"

namespace {

namespace desktop = vl::platform::desktop;
using vl::activity::browser_url::get_browser_url;
using Clock = std::chrono::steady_clock;

// A long page: thousands of elements in the page's part of the browser's tree.
std::string long_page() {
  std::string html = "<!doctype html><title>Long list</title><h1>Items</h1><form>";
  for (int i = 0; i < 20; ++i) html += "<input name=f" + std::to_string(i) + "> ";
  html += "</form><ul>";
  for (int i = 0; i < 3000; ++i)
    html += "<li><a href=\"#i" + std::to_string(i) + "\">Item " + std::to_string(i) + "</a></li>";
  return html + "</ul>";
}

// Chromium showing the long page, the windows the poller sees naming it.
class Chromium {
 public:
  Chromium() {
    page_.on("GET", "/long", vl::testing::Reply{.body = long_page(), .content_type = "text/html"});
    // Started once the page is served.
    browser_.emplace(page_.url("/long"));
    windows_.set_process(browser_->pid(), "/usr/lib/chromium/chromium");
  }

  // Brings a new browser window to the front (a window the poller has not prepared yet).
  void to_front() { windows_.show(++window_, {"Long list - Chromium", browser_->pid()}); }
  // What the address bar shows: the address without "http://", which the poller completes.
  bool shows_page(const std::optional<std::string>& read) const {
    return read && read->find(std::to_string(page_.port()) + "/long") != std::string::npos;
  }

 private:
  vl::testing::FakeService page_;
  desktop::FakeWindowSource windows_;
  std::optional<vl::testing::Chromium> browser_;
  desktop::WindowId window_ = 100;
};

Chromium& chromium() {
  static Chromium* c = [] {
    auto* b = new Chromium;
    // Up and showing its page: the first read may wait for the browser's start.
    b->to_front();
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (!b->shows_page(get_browser_url())) {
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "browser_url_bench: Chromium's address was never read\n");
        std::exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::atexit([] { delete c; });
    return b;
  }();
  return *c;
}

// Goal: the address within 2 s of the browser coming to the front (the first read of a
// window includes its preparation pause).
void BM_FirstReadAfterComingToFront(benchmark::State& state) {
  Chromium& b = chromium();
  for (auto _ : state) {
    b.to_front();
    const auto start = Clock::now();
    while (!b.shows_page(get_browser_url())) {
      if (Clock::now() - start > std::chrono::seconds(30)) {
        state.SkipWithError("address not read within 30 s");
        break;
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_FirstReadAfterComingToFront)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Goal: a later poll of the same window in at most 50 ms.
void BM_LaterPoll(benchmark::State& state) {
  Chromium& b = chromium();
  b.to_front();
  (void)get_browser_url();
  for (auto _ : state) {
    if (!b.shows_page(get_browser_url())) {
      state.SkipWithError("address not read");
      break;
    }
  }
}
BENCHMARK(BM_LaterPoll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
