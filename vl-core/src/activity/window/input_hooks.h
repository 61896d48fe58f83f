#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/desktop/input.h"

namespace vl::activity::window {

// Input counts since they were last taken.
struct InputCounters {
  std::uint64_t clicks = 0;      // left and right button presses
  std::uint64_t moves = 0;       // pointer moves
  std::uint64_t keystrokes = 0;  // key-downs, repeats included
  std::uint64_t last_input = 0;  // Unix seconds of the last counted event; 0: none
};

// The counters behind their mutex, shared between the hooks and the activity thread.
class SharedInputCounters {
 public:
  enum class Field { Clicks, Moves, Keystrokes };

  // The hooks' side: one try at the lock, never waiting. False when it was busy and the
  // event is lost.
  bool try_count(Field field, std::uint64_t now_seconds);

  // The activity thread's side, waiting for the lock.
  // The counts so far; the three counts go back to 0, last_input stays.
  InputCounters take();
  // All four back to 0.
  void reset();
  InputCounters snapshot() const;
  // Holds the lock as take() does, for as long as the answer lives.
  std::unique_lock<std::mutex> hold() const { return std::unique_lock(mu_); }

 private:
  mutable std::mutex mu_;
  InputCounters counts_;
};

using InputCountersPtr = std::shared_ptr<SharedInputCounters>;

// Starts the hook thread, which installs the input source's listening and counts into
// `counters`, and returns without waiting. When the hooks are installed already it only
// prints a warning. False only when no thread could be started.
bool start_input_hooks(InputCountersPtr counters);
// True as soon as the hooks are installed; false once `timeout_ms` passed first. Checks
// every 10 ms.
bool wait_for_hooks_ready(std::uint64_t timeout_ms);
bool hooks_installed();

// The hook procedure: counts one event into the hooks' counters, if any.
void count_input_event(platform::desktop::InputEvent event);

// Ends the hook thread and waits (at most `timeout_ms`) until it removed the hooks; true
// when no hook thread runs any more. For shutdown and tests: nothing else ends it.
bool stop_input_hooks(std::uint64_t timeout_ms = 2000);

}  // namespace vl::activity::window
