#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "activity/classify/browser_page.h"
#include "activity/logger/metrics/metrics.h"
#include "activity/logger/session.h"
#include "base/utf8.h"
#include "db/activity_queries.h"
#include "logger_fixture.h"
#include "platform/desktop/fake/device_use.h"
#include "platform/desktop/fake/idle.h"
#include "platform/desktop/fake/window.h"
#include "state/current_user.h"

namespace vl::activity::logger::test {
namespace {

using platform::desktop::CaptureDevice;
using ::testing::ElementsAre;
using Field = window::SharedInputCounters::Field;

// Records what the tick hands to the suspicious capture, on the capture's own thread. The
// record outlives this object while a capture thread still holds it.
class RecordingCapture {
 public:
  RecordingCapture() {
    install_suspicious_capture([state = state_](std::vector<std::string> patterns) {
      std::lock_guard lock(state->mu);
      state->calls.push_back(std::move(patterns));
      state->cv.notify_all();
    });
  }
  ~RecordingCapture() { install_suspicious_capture(nullptr); }

  // Waits (generously) for the first call.
  std::optional<std::vector<std::string>> first_call() {
    std::unique_lock lock(state_->mu);
    state_->cv.wait_for(lock, std::chrono::seconds(20), [&] { return !state_->calls.empty(); });
    if (state_->calls.empty()) return std::nullopt;
    return state_->calls.front();
  }
  std::size_t calls() {
    std::lock_guard lock(state_->mu);
    return state_->calls.size();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> calls;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A running session started at kT0, the desktop fakes, and counters of an activity thread.
class TickTest : public LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    auto id = start_session(db(), std::nullopt);
    ASSERT_TRUE(id);
    session_ = *id;
    windows_.set_process(1, "/usr/bin/code");
    windows_.set_process(2, "/usr/bin/notepad");
    windows_.set_process(3, "/usr/bin/spotify");
    windows_.set_process(4, "/opt/google/chrome/chrome");
    windows_.show(10, {"main.cpp - project", 1});
    classify::set_current_browser_url(std::nullopt);
    console_.clear();
  }
  void TearDown() override {
    classify::set_current_browser_url(std::nullopt);
    state::CURRENT_USER->lock()->reset();
    LoggerTest::TearDown();
  }

  // Counts as the hooks would, the last one at `last_input`.
  void feed(std::uint64_t keys, std::uint64_t clicks, std::uint64_t moves,
            std::uint64_t last_input) {
    for (std::uint64_t n = 0; n < keys; ++n) counters_->try_count(Field::Keystrokes, last_input);
    for (std::uint64_t n = 0; n < clicks; ++n) counters_->try_count(Field::Clicks, last_input);
    for (std::uint64_t n = 0; n < moves; ++n) counters_->try_count(Field::Moves, last_input);
  }

  Result<db::ActivityInterval> tick(std::optional<std::vector<std::string>> shots = {}) {
    return log_activity(counters_, std::nullopt, std::nullopt, std::move(shots), db());
  }
  void advance(int seconds) { clock_.advance(std::chrono::seconds(seconds)); }

  std::string session_;
  window::InputCountersPtr counters_ = std::make_shared<window::SharedInputCounters>();
  platform::desktop::FakeWindowSource windows_;
  platform::desktop::FakeIdleSource idle_{0};
  platform::desktop::FakeDeviceUseSource devices_;
};

TEST_F(TickTest, OneTickFillsEveryField) {
  clock_.advance(std::chrono::milliseconds(60'250));  // 00:14:20.25 local
  const std::uint64_t now = kT0 + 60;
  feed(60, 3, 40, now - 20);
  auto r = log_activity(counters_, state::Selection{7, "Apollo"}, state::Selection{9, "Docs"},
                        std::vector<std::string>{"/m/a.webp", "/m/b.webp"}, db());
  ASSERT_TRUE(r) << r.error();
  const db::ActivityInterval& i = *r;

  EXPECT_EQ(i.id.size(), 36u);
  EXPECT_EQ(*state::CURRENT_INTERVAL_ID->lock(), i.id);
  EXPECT_EQ(i.session_id, session_);
  EXPECT_FALSE(i.user_id) << "nobody logged in";
  EXPECT_FALSE(i.device_id.empty());
  EXPECT_EQ(i.timestamp, kT0) << "the first tick measures from the session start";
  EXPECT_EQ(i.local_timestamp, "2023-11-15T00:14:20.250+02:00");
  EXPECT_EQ(i.utc_timestamp, "2023-11-14T22:14:20.250+00:00");
  EXPECT_EQ(i.timezone, "+02:00");
  EXPECT_EQ(i.application_name, "code");
  EXPECT_EQ(i.window_title, "main.cpp - project");
  EXPECT_FALSE(i.url || i.domain || i.page_title || i.url_path);
  EXPECT_EQ(i.activity_type, "productive");
  EXPECT_EQ(i.category, "development");
  EXPECT_EQ(i.interval_duration, 60u);
  EXPECT_EQ(i.idle_duration, 20u);
  EXPECT_EQ(i.active_duration, 40u);
  EXPECT_EQ(i.keystrokes, 60u);
  EXPECT_EQ(i.mouse_clicks, 3u);
  EXPECT_EQ(i.mouse_moves, 40u);
  EXPECT_EQ(i.window_switches, 0u);
  EXPECT_EQ(i.focus_score, 1.0);
  EXPECT_EQ(i.productivity_score, 0.9);
  EXPECT_EQ(i.distraction_level, 0.1);
  EXPECT_EQ(i.project_id, 7u);
  EXPECT_EQ(i.project_name, "Apollo");
  EXPECT_EQ(i.task_id, 9u);
  EXPECT_EQ(i.task_name, "Docs");
  EXPECT_EQ(i.screenshot_path, "/m/a.webp");
  EXPECT_TRUE(i.unusual_patterns.empty());
  EXPECT_TRUE(i.tags.empty());
  EXPECT_FALSE(i.notes);
  EXPECT_EQ(i.created_at, now);
  EXPECT_EQ(i.updated_at, now);
  EXPECT_FALSE(i.synced_to_server || i.recovered);

  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), now);
  EXPECT_FALSE(TICK_IN_PROGRESS.load());
  const auto left = counters_->snapshot();
  EXPECT_EQ(left.keystrokes + left.clicks + left.moves, 0u) << "the counts were taken";
  EXPECT_EQ(left.last_input, now - 20) << "the last input stays";
  EXPECT_THAT(get_recent_intervals(), ElementsAre(i));
  EXPECT_EQ(console_.out_lines().back(),
            "📊 Activity logged: code (productive) - 40s active, focus: 1.00");

  auto stored = db::get_session_intervals(pool(), session_);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ(stored->front(), i);
}

TEST_F(TickTest, DurationIsMeasuredFromTheLastTickAndCapped) {
  struct Case {
    const char* name;
    std::uint64_t session_start, last_log;
    int advance;
    std::uint64_t expected_start, expected_duration;
    bool warns;
  };
  const std::uint64_t now = kT0 + 18'000;
  const Case cases[] = {
      {"no start at all: the minute before", 0, 0, 18'000, now - 60, 60, false},
      {"from the session start", kT0 + 17'955, 0, 0, kT0 + 17'955, 45, false},
      {"five hours after the last tick", kT0, kT0, 0, kT0, 120, true},
      {"two ticks in the same second", kT0, now, 0, now, 1, false},
      {"a last tick in the future", kT0, now + 30, 0, now + 30, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    advance(c.advance);
    SESSION_START_TIME.store(c.session_start);
    LAST_LOG_TIMESTAMP.store(c.last_log);
    console_.clear();
    auto r = tick();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->timestamp, c.expected_start);
    EXPECT_EQ(r->interval_duration, c.expected_duration);
    EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), now);
    EXPECT_EQ(console_.err_lines(),
              c.warns ? std::vector<std::string>{"⚠️ log_activity: interval_duration 18000s "
                                                 "exceeds 120s cap — NTP/DST clock jump "
                                                 "detected, capping to prevent inflated time "
                                                 "totals"}
                      : std::vector<std::string>{});
  }
}

TEST_F(TickTest, IdleFromInputFromTheDesktopAndCalls) {
  const std::uint64_t now = kT0 + 60;
  struct Case {
    const char* name;
    std::optional<std::uint64_t> last_input;  // none: no counters at all
    std::uint64_t desktop_idle_ms;
    bool microphone, webcam;
    std::uint64_t idle;
    bool on_call;
    int webcam_queries;
  };
  const Case cases[] = {
      {"last input 20 s back", now - 20, 0, false, false, 20, false, 1},
      {"no input in the interval", kT0 - 5, 0, false, false, 60, false, 1},
      {"input at the interval's start counts as none", kT0, 0, false, false, 60, false, 1},
      {"input this second", now, 0, false, false, 0, false, 0},
      {"input in the future", now + 9, 0, false, false, 0, false, 0},
      {"hooks saw nothing: the desktop's idle", 0, 30'999, false, false, 30, false, 1},
      {"the desktop's idle, cut to the interval", 0, 600'000, false, false, 60, false, 1},
      {"no counters: the desktop's idle", std::nullopt, 12'000, false, false, 12, false, 1},
      {"microphone in use", now - 20, 0, true, false, 0, true, 0},
      {"webcam in use", now - 20, 0, false, true, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SESSION_START_TIME.store(kT0);
    LAST_LOG_TIMESTAMP.store(kT0);
    clock_.set({static_cast<std::int64_t>(now), 0});
    counters_->reset();
    if (c.last_input && *c.last_input) feed(1, 0, 0, *c.last_input);
    idle_.set(c.desktop_idle_ms);
    devices_.set(CaptureDevice::Microphone, c.microphone);
    devices_.set(CaptureDevice::Webcam, c.webcam);
    const int webcam_before = devices_.queries(CaptureDevice::Webcam);

    auto r = log_activity(c.last_input ? counters_ : nullptr, std::nullopt, std::nullopt,
                          std::nullopt, db());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->idle_duration, c.idle);
    EXPECT_EQ(r->active_duration, 60 - c.idle);
    EXPECT_EQ(r->tags,
              c.on_call ? std::vector<std::string>{"on_call"} : std::vector<std::string>{});
    EXPECT_EQ(devices_.queries(CaptureDevice::Webcam) - webcam_before, c.webcam_queries);
  }
}

// The scores as exact doubles: the sums run in double precision in a fixed order.
TEST_F(TickTest, ScoresByClassAndInput) {
  struct Case {
    std::int64_t pid;  // code: productive, notepad: neutral, spotify: distracting
    std::uint64_t keys, clicks;
    double focus, productivity, distraction;
  };
  const Case cases[] = {
      {1, 0, 0, 0.8, 0.8, 0.1},
      {1, 60, 0, 1.0, 0.9, 0.1},
      {1, 250, 30, 1.0, 0.9, 0.1},
      {2, 0, 0, 0.5, 0.45, 0.3},
      {2, 60, 0, 0.7, 0.55, 0.3},
      {2, 250, 30, 0.8999999999999999, 0.6499999999999999, 0.3},
      {2, 51, 21, 0.7999999999999999, 0.6, 0.3},
      {3, 0, 0, 0.09999999999999998, 0.09999999999999999, 0.8},
      {3, 60, 0, 0.3, 0.2, 0.8},
      {3, 250, 30, 0.5, 0.3, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("app {} keys {} clicks {}", c.pid, c.keys, c.clicks));
    windows_.show(20, {"window", c.pid});
    feed(c.keys, c.clicks, 100, kT0);
    advance(60);
    auto r = tick();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->focus_score, c.focus);
    EXPECT_EQ(r->productivity_score, c.productivity);
    EXPECT_EQ(r->distraction_level, c.distraction);
  }
}

TEST_F(TickTest, UnusualPatternsStartTheSuspiciousCapture) {
  RecordingCapture capture;
  feed(10, 10, 50, kT0 + 30);
  advance(60);
  ASSERT_TRUE(tick());
  EXPECT_EQ(capture.calls(), 0u) << "nothing unusual";

  feed(0, 200, 2, kT0 + 90);
  advance(60);
  auto r = tick();
  ASSERT_TRUE(r) << r.error();
  const std::vector<std::string> expected{"unusually_high_clicks", "long_period_clicks_no_moves"};
  EXPECT_EQ(r->unusual_patterns, expected);
  EXPECT_EQ(capture.first_call(), expected);
  EXPECT_EQ(pattern_buffer().size(), 2u) << "every tick adds its sample";
}

TEST_F(TickTest, RefusedTicksChangeNothing) {
  feed(5, 0, 0, kT0 + 10);
  LAST_LOG_TIMESTAMP.store(kT0);
  advance(60);

  TICK_IN_PROGRESS.store(true);
  auto busy = tick();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(),
            "log_activity: concurrent flush in progress — skipping tick to avoid double-log");
  EXPECT_TRUE(TICK_IN_PROGRESS.load()) << "left to its holder";
  TICK_IN_PROGRESS.store(false);

  CURRENT_SESSION_ID->lock()->clear();
  auto no_session = tick();
  ASSERT_FALSE(no_session);
  EXPECT_EQ(no_session.error(),
            "log_activity: session not yet initialised — skipping to prevent malformed record");
  EXPECT_FALSE(TICK_IN_PROGRESS.load());

  clock_.set({-10, 0});
  *CURRENT_SESSION_ID->lock() = session_;
  EXPECT_FALSE(tick()) << "a clock before 1970";

  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), kT0);
  EXPECT_EQ(counters_->snapshot().keystrokes, 5u) << "the counters keep counting";
  EXPECT_TRUE(get_recent_intervals().empty());
}

TEST_F(TickTest, AFailedSaveStillMovesTheStartOfTheNextInterval) {
  fail_inserts("activity_intervals", 2);
  fail_inserts("failed_intervals", 1);
  advance(60);
  auto r = tick();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to enqueue interval: Driver error: injected failure");
  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), kT0 + 60);
  EXPECT_TRUE(get_recent_intervals().empty());
  EXPECT_FALSE(TICK_IN_PROGRESS.load());
}

TEST_F(TickTest, TheNewestHundredStayInMemory) {
  for (int n = 0; n < 101; ++n) {
    advance(60);
    ASSERT_TRUE(tick());
  }
  auto recent = get_recent_intervals();
  ASSERT_EQ(recent.size(), 100u);
  EXPECT_EQ(recent.front().timestamp, kT0 + 60) << "the first one is gone";
  EXPECT_EQ(recent.back().timestamp, kT0 + 6000);
}

TEST_F(TickTest, ABrowserTickRecordsThePageAndReconcilesVisits) {
  windows_.show(11, {"Docs", 4});
  classify::set_current_browser_url("https://x.test/p\xff");
  exec(
      fmt::format("INSERT INTO browser_events (id, session_id, timestamp, event_type, url, "
                  "domain, page_title, duration, created_at) VALUES ('v', '{}', {}, "
                  "'visit_ended', 'https://x.test/', 'x.test', 'Docs', 60, 0)",
                  session_, kT0 + 50));
  feed(1, 0, 0, kT0 + 30);
  advance(60);
  auto r = tick();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->activity_type, "neutral") << "classified without the address";
  EXPECT_EQ(r->category, "browsing");
  EXPECT_EQ(r->url, "https://x.test/p\uFFFD");
  EXPECT_TRUE(base::is_valid_utf8(*r->url_path)) << *r->url_path;
  EXPECT_EQ(r->domain, "x.test");
  EXPECT_EQ(r->page_title, "Docs");
  EXPECT_EQ(one("SELECT duration FROM browser_events"), "40")
      << "50 s inside scaled to the 30 active, the 10 s before the window kept";
  EXPECT_TRUE(console_.contains("🌐 Browser reconciled: raw=50s → adjusted=30s (scale=0.600)"));

  // Not a browser: no reconciliation.
  windows_.show(12, {"main.cpp", 1});
  feed(1, 0, 0, kT0 + 100);
  advance(60);
  console_.clear();
  ASSERT_TRUE(tick());
  EXPECT_FALSE(console_.contains("Browser reconciled"));
}

TEST_F(TickTest, ALoggedInUserStampsItsIdText) {
  state::User user;
  user.id = "u-17";
  user.user_id = 4242;
  *state::CURRENT_USER->lock() = user;
  advance(60);
  auto r = tick();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->user_id, "u-17");
}

// A flush while an activity thread runs: its context holds the counters, project and task.
class FlushTest : public TickTest {
 protected:
  void SetUp() override {
    TickTest::SetUp();
    set_context();
  }
  void set_context() {
    *CURRENT_FLUSH_CTX->lock() =
        FlushContext{state::Selection{3, "Apollo"}, state::Selection{5, "Review"}, counters_};
  }
  std::string stored_count() { return one("SELECT COUNT(*) FROM activity_intervals"); }
};

TEST_F(FlushTest, TheTailSinceTheLastTickBecomesOnePartialInterval) {
  state::User user;
  user.id = "u-17";
  user.user_id = 4242;
  *state::CURRENT_USER->lock() = user;
  LAST_LOG_TIMESTAMP.store(kT0 + 60);
  feed(12, 3, 30, kT0 + 80);
  advance(85);
  force_flush(db());

  const std::uint64_t now = kT0 + 85;
  auto recent = get_recent_intervals();
  ASSERT_EQ(recent.size(), 1u);
  const db::ActivityInterval& i = recent.front();
  EXPECT_EQ(i.interval_duration, 25u);
  EXPECT_EQ(i.timestamp, kT0 + 60);
  EXPECT_EQ(i.created_at, kT0 + 60) << "the interval's start";
  EXPECT_EQ(i.updated_at, now);
  EXPECT_EQ(i.notes, "partial_interval_on_stop");
  EXPECT_EQ(i.user_id, "4242") << "the user's number, where the tick writes the id text";
  EXPECT_EQ(i.idle_duration, 5u);
  EXPECT_EQ(i.keystrokes, 12u);
  EXPECT_EQ(i.mouse_clicks, 3u);
  EXPECT_EQ(i.project_id, 3u);
  EXPECT_EQ(i.project_name, "Apollo");
  EXPECT_EQ(i.task_id, 5u);
  EXPECT_EQ(i.task_name, "Review");
  EXPECT_FALSE(i.screenshot_path);
  EXPECT_EQ(i.focus_score, 0.8);
  EXPECT_EQ(i.local_timestamp, "2023-11-15T00:14:45+02:00");
  EXPECT_EQ(*state::CURRENT_INTERVAL_ID->lock(), i.id);
  auto stored = db::get_session_intervals(pool(), session_);
  ASSERT_TRUE(stored);
  EXPECT_THAT(*stored, ElementsAre(i));

  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), 0u);
  EXPECT_EQ(LAST_FLUSH_TIMESTAMP.load(), now);
  EXPECT_EQ(counters_->snapshot().keystrokes, 0u);
  EXPECT_EQ(console_.out_lines(),
            (std::vector<std::string>{"🔚 force_flush: flushing partial tail interval of 25s",
                                      "📊 Generated new interval ID: " + i.id,
                                      "📊 Set current interval ID: " + i.id,
                                      "✅ force_flush: partial interval saved (25s)",
                                      "🔄 force_flush: LAST_LOG_TIMESTAMP reset after flush"}));
  EXPECT_TRUE(console_.err_lines().empty());

  // The session now ends at the flush, and the next tick measures from the session start.
  advance(30);
  auto ended = end_current_session(db());
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->end_time, now);
}

// Before a sleep the tail is stored and tracking goes on: the next tick counts from the
// flush's end, neither from the session's start nor over the stored part again.
TEST_F(FlushTest, AFlushThatContinuesStartsTheNextTickAtItsEnd) {
  LAST_LOG_TIMESTAMP.store(kT0 + 60);
  advance(85);
  force_flush(db(), AfterFlush::Continue);
  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), kT0 + 85);

  advance(60);
  auto logged = tick();
  ASSERT_TRUE(logged) << logged.error();
  EXPECT_EQ(logged->timestamp, kT0 + 85);
  EXPECT_EQ(logged->interval_duration, 60u);
}

// A tick that was under way when the stop came reaches the logger after the stop's flush: it
// logs nothing, where it would measure from the session's start and count those seconds
// twice. The next session ticks again.
TEST_F(FlushTest, ATickAfterTheStopsFlushLogsNothing) {
  LAST_LOG_TIMESTAMP.store(kT0 + 60);
  advance(85);
  force_flush(db());
  advance(1);
  auto late = tick();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(),
            "log_activity: the session's last part is already stored — skipping tick to avoid "
            "double-log");
  EXPECT_EQ(stored_count(), "1");
  EXPECT_FALSE(TICK_IN_PROGRESS.load());

  ASSERT_TRUE(end_current_session(db()));
  auto next = start_session(db(), std::nullopt);
  ASSERT_TRUE(next) << next.error();
  session_ = *next;
  advance(60);
  auto logged = tick();
  ASSERT_TRUE(logged) << logged.error();
  EXPECT_EQ(logged->timestamp, kT0 + 86);
}

TEST_F(FlushTest, LengthFromTheSessionStartAndItsBounds) {
  struct Case {
    const char* name;
    std::uint64_t last_log;
    int advance;
    std::uint64_t length;
    std::vector<std::string> err_lines;
  };
  const Case cases[] = {
      {"no tick yet: from the session start", 0, 10, 10, {}},
      {"the same second as the last tick", kT0 + 10, 0, 1, {}},
      {"ten minutes without ticks",
       kT0 + 10,
       600,
       120,
       {"⚠️ force_flush: tail duration 600s exceeds 120s cap — NTP/DST clock jump suspected, "
        "capping"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECENT_INTERVALS->lock()->clear();
    LAST_LOG_TIMESTAMP.store(c.last_log);
    advance(c.advance);
    console_.clear();
    force_flush(db());
    auto recent = get_recent_intervals();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent.front().interval_duration, c.length);
    EXPECT_EQ(recent.front().timestamp, c.last_log ? c.last_log : kT0);
    EXPECT_EQ(console_.err_lines(), c.err_lines);
    EXPECT_EQ(
        console_.contains("ℹ️  force_flush: no tick fired yet, using SESSION_START_TIME as "
                          "interval start"),
        c.last_log == 0);
  }
}

TEST_F(FlushTest, WhatStopsAFlushBeforeItSaves) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;
    bool flush_time_set;
    bool counts_taken;
  };
  const Case cases[] = {
      {"no session start at all",
       [] {
         SESSION_START_TIME.store(0);
         LAST_LOG_TIMESTAMP.store(0);
       },
       "ℹ️  force_flush: no session in progress, skipping", false, false},
      {"the activity thread has ended", [] { CURRENT_FLUSH_CTX->lock()->reset(); },
       "ℹ️  force_flush: no flush context set, skipping", true, false},
      {"the session has ended", [] { CURRENT_SESSION_ID->lock()->clear(); },
       "⚠️ force_flush: no active session ID, skipping save", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *CURRENT_SESSION_ID->lock() = session_;
    SESSION_START_TIME.store(kT0);
    LAST_FLUSH_TIMESTAMP.store(0);
    set_context();
    counters_->reset();
    LAST_LOG_TIMESTAMP.store(kT0 + 5);
    feed(4, 0, 0, kT0 + 6);
    c.arrange();
    const std::uint64_t last_log = LAST_LOG_TIMESTAMP.load();
    advance(20);
    force_flush(db());
    EXPECT_TRUE(console_.contains(c.message));
    EXPECT_EQ(stored_count(), "0");
    EXPECT_TRUE(get_recent_intervals().empty());
    EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), last_log) << "unchanged";
    EXPECT_EQ(LAST_FLUSH_TIMESTAMP.load(), c.flush_time_set ? unix_now().value() : 0u);
    EXPECT_EQ(counters_->snapshot().keystrokes, c.counts_taken ? 0u : 4u);
  }
}

TEST_F(FlushTest, AFailedSaveKeepsTheIntervalInMemory) {
  LAST_LOG_TIMESTAMP.store(kT0 + 5);
  advance(20);
  force_flush(nullptr);
  EXPECT_EQ(get_recent_intervals().size(), 1u);
  EXPECT_EQ(LAST_LOG_TIMESTAMP.load(), 0u);
  EXPECT_EQ(
      console_.err_lines().back(),
      "⚠️ force_flush: failed to save partial interval: failed to enqueue interval: DB pool "
      "not initialised \u2014 call db::init_db() at startup");
}

// A tick that finishes while the flush waits: the flush measures from the tick's time.
TEST_F(FlushTest, WaitsForATickInProgress) {
  LAST_LOG_TIMESTAMP.store(kT0);
  advance(60);
  TICK_IN_PROGRESS.store(true);
  std::thread tick_ends([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LAST_LOG_TIMESTAMP.store(kT0 + 55);
    TICK_IN_PROGRESS.store(false);
  });
  force_flush(db());
  tick_ends.join();
  auto recent = get_recent_intervals();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent.front().timestamp, kT0 + 55) << "no overlap with the tick";
  EXPECT_EQ(recent.front().interval_duration, 5u);
  EXPECT_FALSE(console_.contains("timed out"));
}

// While the flush runs it holds the tick flag: a tick that comes meanwhile is refused rather
// than logged beside the partial interval.
TEST_F(FlushTest, ATickDuringTheFlushIsRefused) {
  LAST_LOG_TIMESTAMP.store(kT0);
  advance(30);
  auto writer = pool().acquire();
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->execute("BEGIN IMMEDIATE"));  // the flush's save waits for it
  std::thread flush([this] { force_flush(db()); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!TICK_IN_PROGRESS.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool taken = TICK_IN_PROGRESS.load();
  std::optional<Result<db::ActivityInterval>> during;
  if (taken) during = tick();
  ASSERT_TRUE((*writer)->execute("ROLLBACK"));
  flush.join();
  ASSERT_TRUE(taken) << "the flush takes the flag";
  ASSERT_FALSE(*during);
  EXPECT_EQ(during->error(),
            "log_activity: concurrent flush in progress — skipping tick to avoid double-log");
  EXPECT_FALSE(TICK_IN_PROGRESS.load()) << "and gives it back";
  ASSERT_EQ(get_recent_intervals().size(), 1u);
  EXPECT_EQ(get_recent_intervals().front().notes, "partial_interval_on_stop");
}

// The wait is measured on the clock's monotonic time, which the fake moves only when told.
TEST_F(FlushTest, GivesUpWaitingAfterItsTimeLimit) {
  LAST_LOG_TIMESTAMP.store(kT0);
  advance(30);
  TICK_IN_PROGRESS.store(true);
  std::thread time_passes([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock_.advance(std::chrono::milliseconds(250));
  });
  force_flush(db());
  time_passes.join();
  EXPECT_TRUE(TICK_IN_PROGRESS.load()) << "a flag the flush did not take stays";
  TICK_IN_PROGRESS.store(false);
  EXPECT_EQ(console_.err_lines().front(),
            "⚠️ force_flush: timed out waiting for 60s tick to finish — proceeding");
  EXPECT_EQ(get_recent_intervals().size(), 1u);
}

}  // namespace
}  // namespace vl::activity::logger::test
