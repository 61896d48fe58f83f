#pragma once

#include <functional>

#include "rt/task.h"

namespace vl::activity::lock_screen {

// The recorder's chunk calls, which the poll uses to pause and resume recording. The
// recorder installs them; until then they do nothing.
void install_recording_calls(std::function<void()> start_new_chunk,
                             std::function<void()> stop_current_chunk);

// One poll's memory between turns.
class LockPoll {
 public:
  enum class Turn { Continue, End };

  // One turn of the poll: ends when the program exits; during a break nothing happens; a
  // fresh lock pauses tracking and recording, the unlock resumes what the lock paused and
  // moves the start of the next interval to the unlock.
  Turn step();

  bool was_locked() const { return was_locked_; }

 private:
  bool was_locked_ = false;
  // What this lock paused, so the unlock never resumes a pause the user or a break made.
  bool paused_tracking_ = false;
  bool paused_recording_ = false;
};

// The poll task: a turn at once, then one each lock-poll period until the program exits.
rt::Task<void> poll_lock_state();

// Starts the display-state watcher (once per process) and, unless one already runs, the lock
// poll on the calling runtime. Call it from a task of a runtime.
void start_lock_screen_monitor();

}  // namespace vl::activity::lock_screen
