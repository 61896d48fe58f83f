#pragma once

// Every period, delay and time limit of the services in one value. The defaults are the
// program's own numbers; tests install a value with millisecond periods, and builds made
// with the test hooks (VL_TEST_HOOKS) also take overrides from VL_PERIODS at start-up, so a test
// can run the real program on short periods.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vl::state {

using Millis = std::chrono::milliseconds;

struct Periods {
  // Activity thread: one turn a second, one interval a minute, and tracking stops after a
  // week of turns.
  Millis activity_turn{1'000};
  Millis activity_tick{60'000};
  std::uint64_t activity_turn_limit = 604'800;
  // The activity thread waits this long for the input hooks to be installed.
  Millis hooks_ready_wait{2'000};
  // The flush waits this long for a tick in progress before flushing.
  Millis flush_tick_wait{200};
  // Tracking start-up: the poller starts after 500 ms, the recording-policy thread after 2 s,
  // which waits 100 ms more before it looks at the tracking flag; "active" follows 100 ms
  // after the last phase.
  Millis browser_poller_start_delay{500};
  Millis recording_thread_start_delay{2'000};
  Millis recording_thread_first_check{100};
  Millis tracking_active_delay{100};
  // Browser address poller turn, and its pause after preparing a window seen for the first
  // time.
  Millis browser_poll{500};
  Millis browser_window_prepare{200};
  // Lock and display poll.
  Millis lock_poll{3'000};
  // Screenshot-policy and recording-policy threads: one turn a second; the screenshot
  // frequency is counted in minutes of this length.
  Millis screenshot_turn{1'000};
  Millis recording_turn{1'000};
  Millis minute{60'000};
  // After a stop, the synchronisation and archiving wait this long.
  Millis post_stop_delay{3'000};
  // Joining tracking threads gives up after this long.
  Millis thread_join_budget{5'000};
  // Interval recovery: a look every 5 s, and the retry delays by failed attempts (the last
  // one repeats for ever).
  Millis recovery_turn{5'000};
  std::vector<Millis> recovery_backoff{Millis{10'000},   Millis{30'000},  Millis{60'000},
                                       Millis{120'000},  Millis{300'000}, Millis{600'000},
                                       Millis{3'600'000}};
  // One second of a break, as the break watchdog counts it, and the longest the watchdog
  // sleeps before it looks at the wall clock again (which runs on while the machine sleeps).
  Millis break_second{1'000};
  Millis break_watchdog_turn{30'000};
  // Session heartbeat.
  Millis heartbeat{300'000};
  // Upload worker: tick, pause between files, back-off step.
  Millis upload_tick{30'000};
  Millis upload_pause{200};
  Millis upload_backoff_step{30'000};
  // Sync service: its interval is configured in minutes of this length.
  Millis sync_minute{60'000};
  // Sync pass: the pause after each accepted session but the first one handled.
  Millis sync_session_pause{200};
  // Background auto-sync.
  Millis auto_sync{600'000};
  // Sync endpoint tests: the sample upload's time limit, the limit on each session's upload
  // of the test with real data, and that test's pause between sessions.
  Millis sync_probe_timeout{10'000};
  Millis sync_test_call_limit{60'000};
  Millis sync_test_session_pause{500};
  // Shutdown: waits for running syncs up to 5 s in 100 ms steps; the whole graceful
  // shutdown is bounded by 10 s.
  Millis shutdown_sync_wait{5'000};
  Millis shutdown_sync_step{100};
  Millis graceful_shutdown_limit{10'000};
  // Screen recording: chunk length and frame period.
  Millis recording_chunk{300'000};
  std::chrono::nanoseconds recording_frame{33'333'335};
  // A chunk that could not run while recording is on is tried again after this long; an
  // encoder that could not be made, after this long.
  Millis recording_retry{10'000};
  Millis recording_encoder_retry{2'000};
  // Deferred start-up: the database after 100 ms, then the phases after 100, 400 and
  // 500 ms, and the auto-sync 3 s after the end.
  Millis startup_db_delay{100};
  Millis startup_phase1_delay{100};
  Millis startup_phase2_delay{400};
  Millis startup_phase3_delay{500};
  Millis startup_auto_sync_delay{3'000};
};

// The periods in force: the installed value, else the defaults (with the start-up
// overrides of a test build).
const Periods& periods();

// Every period a thousand times shorter (at least 1 ms), the turn limit unchanged.
Periods fast_periods();

// Applies "name=milliseconds" pairs separated by commas to p; an unknown name or a bad
// number is refused with a text naming it. Nanosecond periods take nanoseconds.
Status<> apply_period_overrides(Periods& p, std::string_view overrides);

// Reads VL_PERIODS through the environment seam and installs the result. Only builds made
// with the test hooks do so; others leave the defaults. Called once by main.
void load_period_overrides();

// Installs p for its lifetime and puts back the value before it.
class ScopedPeriods {
 public:
  explicit ScopedPeriods(Periods p);
  ~ScopedPeriods();
  ScopedPeriods(const ScopedPeriods&) = delete;
  ScopedPeriods& operator=(const ScopedPeriods&) = delete;

  Periods& value() { return value_; }

 private:
  Periods value_;
  const Periods* previous_;
};

}  // namespace vl::state
