#include "cleanup/exit.h"

#include <system_error>
#include <thread>
#include <vector>

#include "cleanup/services.h"
#include "platform/console.h"
#include "state/cells.h"

namespace vl::cleanup {

JoinReport join_background_threads(std::chrono::milliseconds budget) {
  JoinReport report;
  std::vector<state::TrackedThread> threads;
  {
    auto list = state::BACKGROUND_THREADS->try_lock();
    if (!list) {
      report.skipped = true;
      return report;
    }
    threads.swap(**list);
  }
  const state::JoinCount count =
      state::join_until(threads, std::chrono::steady_clock::now() + budget);
  if (count.timed_out) console::err("⚠️ Timeout waiting for threads, forcing exit");
  report.joined = count.joined;
  report.detached = count.detached;
  return report;
}

void cleanup_on_exit() {
  console::out("🧹 Performing cleanup on exit...");
  state::APP_EXITING = true;
  state::TRACKING_ACTIVE = false;

  if (state::RECORDING_ACTIVE.exchange(false)) {
    console::out("🎥 Stopping screen recording...");
    run_exit_step(ExitStep::StopScreenRecording);
  }

  console::out("📊 Ending logger session...");
  run_exit_step(ExitStep::EndSessionSafely);

  console::out("💾 Saving time tracking data...");
  run_exit_step(ExitStep::SaveTimeTracking);

  console::out("🧵 Waiting for threads to finish...");
  join_background_threads(kThreadJoinBudget);
  run_exit_step(ExitStep::FinishScreenRecording);

  console::out("✅ Cleanup completed");
}

}  // namespace vl::cleanup
