#include "activity/lock_screen/lock_screen.h"

#include <atomic>
#include <mutex>

#include "activity/logger/mod.h"
#include "platform/console.h"
#include "platform/desktop/screen_state.h"
#include "platform/local_time.h"
#include "rt/runtime.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/periods.h"

namespace vl::activity::lock_screen {

namespace {

struct RecordingCalls {
  std::mutex mu;
  std::function<void()> start_new_chunk;
  std::function<void()> stop_current_chunk;
};

RecordingCalls& recording_calls() {
  static auto* calls = new RecordingCalls;
  return *calls;
}

void call(std::function<void()> RecordingCalls::*which) {
  std::function<void()> f;
  {
    auto& calls = recording_calls();
    std::lock_guard lock(calls.mu);
    f = calls.*which;
  }
  if (f) f();
}

// Set while a lock poll runs: one per process, however often tracking starts.
std::atomic<bool> poll_running{false};

}  // namespace

void install_recording_calls(std::function<void()> start_new_chunk,
                             std::function<void()> stop_current_chunk) {
  auto& calls = recording_calls();
  std::lock_guard lock(calls.mu);
  calls.start_new_chunk = std::move(start_new_chunk);
  calls.stop_current_chunk = std::move(stop_current_chunk);
}

LockPoll::Turn LockPoll::step() {
  if (state::APP_EXITING) return Turn::End;
  if (state::BREAK_ACTIVE) {
    was_locked_ = false;
    paused_tracking_ = paused_recording_ = false;
    return Turn::Continue;
  }
  const bool locked = platform::desktop::is_screen_locked();
  if (locked && !was_locked_) {
    console::out("🔒 NATIVE: Screen locked — pausing tracking");
    paused_tracking_ = !state::TRACKING_PAUSED.exchange(true);
    paused_recording_ = false;
    if (state::RECORDING_ACTIVE) {
      paused_recording_ = !state::RECORDING_PAUSED.exchange(true);
      call(&RecordingCalls::stop_current_chunk);
      console::out("⏸️ Screen recording paused");
    }
    was_locked_ = true;
  } else if (!locked && was_locked_) {
    if (state::TRACKING_ACTIVE) {
      console::out("🔓 NATIVE: Screen unlocked — resuming tracking");
      if (paused_tracking_) state::TRACKING_PAUSED = false;
      if (state::RECORDING_ACTIVE) {
        if (paused_recording_ && state::RECORDING_PAUSED) {
          call(&RecordingCalls::start_new_chunk);
          state::RECORDING_PAUSED = false;
        }
        console::out("▶️ Screen recording resumed");
      }
    } else {
      console::out("🔓 NATIVE: Screen unlocked — tracking not active, skipping resume");
    }
    const std::uint64_t now = platform::unix_seconds();
    logger::LAST_LOG_TIMESTAMP = now;
    console::outf("🕐 NATIVE: LAST_LOG_TIMESTAMP reset to wake time ({})", now);
    was_locked_ = false;
    paused_tracking_ = paused_recording_ = false;
  }
  return Turn::Continue;
}

rt::Task<void> poll_lock_state() {
  LockPoll poll;
  rt::Interval interval(state::periods().lock_poll);
  for (;;) {
    co_await interval.tick();
    if (poll.step() == LockPoll::Turn::End) break;
  }
  poll_running = false;
}

void start_lock_screen_monitor() {
  platform::desktop::start_display_state_watcher();
  rt::Runtime* runtime = rt::current();
  if (!runtime) {
    console::err("⚠️ NATIVE: lock monitor needs a runtime — lock pause disabled");
    return;
  }
  if (poll_running.exchange(true)) return;
  rt::spawn(*runtime, poll_lock_state());
}

}  // namespace vl::activity::lock_screen
