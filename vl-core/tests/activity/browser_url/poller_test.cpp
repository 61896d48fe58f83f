#include "activity/browser_url/poller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "../logger/logger_fixture.h"
#include "activity/classify/browser_page.h"
#include "platform/desktop/fake/accessibility.h"
#include "platform/desktop/fake/window.h"
#include "state/periods.h"
#include "state/tracked_thread.h"

namespace vl::activity::browser_url {
namespace {

using logger::test::kT0;
using platform::desktop::ControlType;
using platform::desktop::FakeAccessibilitySource;
using platform::desktop::FakeAccessible;
using platform::desktop::FakeWindowSource;

constexpr platform::desktop::WindowId kBrowserWindow = 900;
constexpr platform::desktop::WindowId kEditorWindow = 901;

bool has_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

FakeAccessible address_bar(std::string value) {
  FakeAccessible bar;
  bar.control_type = ControlType::Edit;
  bar.name = "Address and search bar";
  bar.value = std::move(value);
  FakeAccessible window;
  window.name = "window";
  window.children = {bar};
  return window;
}

class PollerTest : public logger::test::LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    *logger::CURRENT_SESSION_ID->lock() = "s1";
    state::TRACKING_ACTIVE.store(true);
    classify::set_current_browser_url(std::nullopt);
    windows_.set_process(10, "/opt/google/chrome/chrome");
    windows_.set_process(20, "/usr/bin/gedit");
    poller_.emplace(db());
  }
  void TearDown() override {
    classify::set_current_browser_url(std::nullopt);
    LoggerTest::TearDown();
  }

 public:
  // The browser in front with `address` in its bar (nothing: a window without a tree).
  void browser(std::optional<std::string> address, std::string title = "Page - Google Chrome") {
    windows_.show(kBrowserWindow, {std::move(title), 10});
    trees_.set_tree(kBrowserWindow, address ? std::optional(address_bar(*address)) : std::nullopt);
  }
  void editor() { windows_.show(kEditorWindow, {"notes.txt - gedit", 20}); }

 protected:
  void focus_bar(bool focused) {
    trees_.set_focused(focused ? std::optional(address_bar("x").children[0]) : std::nullopt);
  }

  // One turn at kT0 + `second`.
  void turn_at(std::uint64_t second) {
    clock_.set({static_cast<std::int64_t>(kT0 + second), 0});
    poller_->turn();
  }
  void stop_at(std::uint64_t second) {
    clock_.set({static_cast<std::int64_t>(kT0 + second), 0});
    poller_->stop();
  }

  // The stored events in order: "type|url|title|seconds after kT0|duration".
  std::vector<std::string> events() {
    return rows(fmt::format(
        "SELECT event_type, url, page_title, timestamp - {}, duration FROM browser_events "
        "ORDER BY rowid",
        kT0));
  }
  static std::optional<std::string> published() { return classify::current_browser_url(); }

  state::ScopedPeriods periods_{state::fast_periods()};
  FakeWindowSource windows_;
  FakeAccessibilitySource trees_;
  std::optional<BrowserUrlPoller> poller_;
};

TEST_F(PollerTest, AVisitStartsWhereItsAddressWasFirstReadAndEndsTheVisitBefore) {
  browser("https://a.test/inbox", "Inbox - Mail - Google Chrome");
  turn_at(0);
  EXPECT_EQ(published(), std::nullopt) << "read once: only a candidate";
  turn_at(1);
  EXPECT_EQ(published(), "https://a.test/inbox") << "confirmed on the second read";
  EXPECT_TRUE(events().empty()) << "its visit-started event waits one turn";
  turn_at(2);
  EXPECT_EQ(events(),
            (std::vector<std::string>{"visit_started|https://a.test/inbox|Inbox - Mail|0|0"}));

  turn_at(5);  // the same address: nothing new
  browser("b.test/page", "Other - Google Chrome");
  turn_at(10);
  turn_at(11);
  EXPECT_EQ(published(), "https://b.test/page");
  turn_at(12);
  turn_at(15);
  editor();
  turn_at(20);
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "visit_started|https://a.test/inbox|Inbox - Mail|0|0",
                          "visit_ended|https://a.test/inbox|Inbox - Mail|10|10",
                          "visit_started|https://b.test/page|Other|10|0",
                          "visit_ended|https://b.test/page|Other|20|10",
                      }));
  EXPECT_EQ(published(), std::nullopt) << "an application switch empties the address";
  EXPECT_FALSE(poller_->open_visit());
}

TEST_F(PollerTest, AnAddressReadOnlyOnceNeverMakesAVisit) {
  browser("https://a.test/");
  turn_at(0);
  browser("https://b.test/");
  turn_at(1);
  browser("https://a.test/");
  turn_at(2);
  browser(std::nullopt);
  turn_at(3);
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(poller_->candidate()) << "no address drops the candidate";

  // With a visit open: another address read once between reads of the open one.
  browser("https://a.test/");
  turn_at(4);
  turn_at(5);
  turn_at(6);
  browser("https://b.test/");
  turn_at(7);
  browser("https://a.test/");
  turn_at(8);
  browser("https://b.test/");
  turn_at(9);
  editor();
  turn_at(10);
  EXPECT_EQ(events(), (std::vector<std::string>{"visit_started|https://a.test/|Page|4|0",
                                                "visit_ended|https://a.test/|Page|10|6"}));
}

TEST_F(PollerTest, NothingIsConfirmedWhileTheAddressBarHasFocus) {
  browser("a.test");
  focus_bar(true);
  turn_at(0);
  turn_at(1);
  EXPECT_FALSE(poller_->candidate());
  focus_bar(false);
  turn_at(2);
  EXPECT_EQ(published(), std::nullopt);
  turn_at(3);
  EXPECT_EQ(published(), "https://a.test");
  turn_at(4);
  EXPECT_EQ(events(), (std::vector<std::string>{"visit_started|https://a.test|Page|2|0"}));
}

TEST_F(PollerTest, APendingVisitLeftAtOnceIsRecordedWholeUnderItsHost) {
  struct Case {
    const char* name;
    std::function<void(PollerTest&)> next_turn;
    std::optional<std::string> published_after;
  };
  const Case cases[] = {
      {"another address", [](PollerTest& t) { t.browser("https://b.test/"); }, "https://a.test/x"},
      {"no address", [](PollerTest& t) { t.browser(std::nullopt); }, "https://a.test/x"},
      {"no browser", [](PollerTest& t) { t.editor(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM browser_events");
    poller_.emplace(db());
    browser("https://a.test/x");
    turn_at(0);
    turn_at(1);
    c.next_turn(*this);
    turn_at(3);
    EXPECT_EQ(events(), (std::vector<std::string>{"visit_started|https://a.test/x|a.test|0|0",
                                                  "visit_ended|https://a.test/x|a.test|3|3"}));
    EXPECT_FALSE(poller_->pending_visit());
    EXPECT_FALSE(poller_->open_visit());
    EXPECT_EQ(published(), c.published_after);
  }
}

TEST_F(PollerTest, TheSixthFailedReadInARowEndsTheVisitAsACrash) {
  // Failed reads: no tree, search words being typed, a browser page.
  const std::optional<std::string> failures[] = {std::nullopt, "how to cook rice",
                                                 "chrome://settings"};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.value_or("no tree"));
    exec("DELETE FROM browser_events");
    console_.clear();
    poller_.emplace(db());
    browser(failure);
    for (int s = 0; s < 10; ++s) turn_at(s);
    EXPECT_EQ(poller_->failed_reads(), 0u) << "not counted without an open visit";

    browser("https://a.test/");
    turn_at(10);
    turn_at(11);
    turn_at(12);
    ASSERT_TRUE(poller_->open_visit());
    browser(failure);
    for (int s = 13; s < 18; ++s) turn_at(s);
    EXPECT_EQ(poller_->failed_reads(), 5u);
    browser("https://a.test/");
    turn_at(18);
    EXPECT_EQ(poller_->failed_reads(), 0u) << "a good read resets the count";
    browser(failure);
    for (int s = 19; s < 24; ++s) turn_at(s);
    EXPECT_TRUE(poller_->open_visit());
    EXPECT_FALSE(console_.contains("assuming browser closed"));
    turn_at(24);
    EXPECT_FALSE(poller_->open_visit());
    EXPECT_EQ(poller_->failed_reads(), 0u);
    EXPECT_EQ(published(), std::nullopt);
    EXPECT_EQ(events(), (std::vector<std::string>{"visit_started|https://a.test/|Page|10|0",
                                                  "visit_ended|https://a.test/|Page|24|14"}));
    EXPECT_TRUE(
        has_line(console_.err_lines(),
                 "⚠️ Browser URL extraction failed 6 times — assuming browser closed"));
  }
}

TEST(PageTitle, LosesTheBrowserSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"Inbox - Mail - Google Chrome", "Inbox - Mail"},
      {"Docs - Chromium", "Docs"},
      {"Start - Microsoft Edge", "Start"},
      {"Page — Mozilla Firefox", "Page"},
      {"Page - Mozilla Firefox", "Page"},
      {"Page - Brave", "Page"},
      {"Page - Opera", "Page"},
      {"Page - Vivaldi", "Page"},
      {"Page - Safari", "Page"},
      // the first suffix of the list that occurs is cut at its first occurrence
      {"A - Chromium - Google Chrome", "A - Chromium"},
      {"A - Google Chrome tips - Google Chrome", "A"},
      {"\u00a0 Spaced \t - Brave", "Spaced"},
      {"No suffix", "No suffix"},
      {" - Google Chrome", "chrome"},
      {"   ", "chrome"},
      {"", "chrome"},
  };
  for (const auto& [title, page] : cases) EXPECT_EQ(page_title_of(title, "chrome"), page) << title;
}

TEST_F(PollerTest, ATitleThatIsOnlyTheBrowsersNameGivesTheHost) {
  const char* titles[] = {" - Google Chrome", "CHROME", "Chrome - Google Chrome"};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    exec("DELETE FROM browser_events");
    poller_.emplace(db());
    browser("https://Mail.A.test:8443/inbox", title);
    turn_at(0);
    turn_at(1);
    turn_at(2);
    EXPECT_EQ(
        events(),
        (std::vector<std::string>{"visit_started|https://Mail.A.test:8443/inbox|mail.a.test|0|0"}));
  }
}

TEST_F(PollerTest, PausedTurnsDoNothingAndTheOpenVisitSpansThePause) {
  browser("https://a.test/");
  turn_at(0);
  turn_at(1);
  turn_at(2);
  state::TRACKING_PAUSED.store(true);
  editor();
  turn_at(3);
  turn_at(100);
  EXPECT_TRUE(poller_->open_visit());
  state::TRACKING_PAUSED.store(false);
  turn_at(101);
  EXPECT_EQ(events(), (std::vector<std::string>{"visit_started|https://a.test/|Page|0|0",
                                                "visit_ended|https://a.test/|Page|101|101"}));
}

TEST_F(PollerTest, StoppingEndsWhatIsPendingOrOpen) {
  browser("https://a.test/");
  turn_at(0);
  turn_at(1);
  turn_at(2);
  stop_at(7);
  EXPECT_EQ(events(), (std::vector<std::string>{"visit_started|https://a.test/|Page|0|0",
                                                "visit_ended|https://a.test/|Page|7|7"}));
  EXPECT_EQ(published(), std::nullopt);

  exec("DELETE FROM browser_events");
  poller_.emplace(db());
  browser("https://b.test/");
  turn_at(10);
  turn_at(11);
  ASSERT_TRUE(poller_->pending_visit());
  stop_at(12);
  EXPECT_EQ(events(), (std::vector<std::string>{"visit_started|https://b.test/|b.test|10|0",
                                                "visit_ended|https://b.test/|b.test|12|2"}));
  EXPECT_EQ(published(), std::nullopt);
}

TEST_F(PollerTest, AFailedRecordingIsReportedAndTheVisitGoesOn) {
  fail_inserts("browser_events", 1);
  browser("https://a.test/");
  turn_at(0);
  turn_at(1);
  turn_at(2);
  EXPECT_TRUE(console_.contains("⚠️ Browser URL poller — visit_started failed: "));
  ASSERT_TRUE(poller_->open_visit()) << "treated as recorded";
  editor();
  turn_at(4);
  EXPECT_EQ(events(), (std::vector<std::string>{"visit_ended|https://a.test/|Page|4|4"}));
}

TEST_F(PollerTest, TheThreadTurnsUntilTrackingStops) {
  browser("https://a.test/");
  state::TrackedThread thread(run_browser_url_poller);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!published() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(published(), "https://a.test/");
  state::TRACKING_ACTIVE.store(false);
  EXPECT_TRUE(thread.wait_until(deadline));
  thread.join();
  EXPECT_EQ(published(), std::nullopt) << "the way out empties the address";
  EXPECT_TRUE(has_line(console_.out_lines(), "🌐 Browser URL poller starting..."));
  EXPECT_TRUE(has_line(console_.out_lines(), "🏁 Browser URL poller stopped"));
}

TEST_F(PollerTest, AStopRequestEndsTheThread) {
  state::TrackedThread thread(run_browser_url_poller);
  thread.request_stop();
  EXPECT_TRUE(thread.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  thread.join();
  EXPECT_TRUE(has_line(console_.out_lines(), "🏁 Browser URL poller stopped"));
}

}  // namespace
}  // namespace vl::activity::browser_url
