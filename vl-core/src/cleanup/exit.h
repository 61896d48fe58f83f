#pragma once

#include <chrono>
#include <cstddef>

namespace vl::cleanup {

inline constexpr std::chrono::seconds kThreadJoinBudget{5};

struct JoinReport {
  bool skipped = false;  // another holder had the thread list
  std::size_t joined = 0;
  std::size_t detached = 0;  // still running when the budget ran out
};

// Takes every handle out of BACKGROUND_THREADS (unless another holder has the list at this
// moment), asks the threads to stop and joins them in order; the threads still running
// when the budget is spent are detached and left running.
JoinReport join_background_threads(std::chrono::milliseconds budget);

// The orderly clean-up before the process ends: raises APP_EXITING, stops tracking and
// recording, ends the logger session, saves today's totals, waits for the tracking threads
// at most 5 s and then for the screen recorder to write its last chunk. Safe to call from
// several threads and more than once.
void cleanup_on_exit();

}  // namespace vl::cleanup
