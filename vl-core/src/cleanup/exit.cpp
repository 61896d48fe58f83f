#include "cleanup/exit.h"

#include <system_error>
#include <thread>
#include <vector>

#include "cleanup/services.h"
#include "device/mode.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "state/cells.h"

namespace vl::cleanup {

namespace fs = std::filesystem;

fs::path instance_lock_path() {
  return platform::paths().temp_dir() / (device::is_development_mode()
                                             ? "vantrell_dev_instance.lock"
                                             : "vantrell_app_instance.lock");
}

Result<fs::path> remove_instance_lock() {
  fs::path path = instance_lock_path();
  std::error_code ec;
  if (!fs::remove(path, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return Err{ec.message()};
  return path;
}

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
  auto deadline = std::chrono::steady_clock::now() + budget;
  for (auto& t : threads) t.request_stop();

  for (std::size_t i = 0; i < threads.size(); ++i) {
    auto& t = threads[i];
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
      ++report.detached;
      continue;
    }
    if (!t.wait_until(deadline)) {
      console::err("⚠️ Timeout waiting for threads, forcing exit");
      for (std::size_t j = i; j < threads.size(); ++j) {
        if (threads[j].joinable()) {
          threads[j].detach();
          ++report.detached;
        }
      }
      break;
    }
    t.join();
    ++report.joined;
  }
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

  if (auto removed = remove_instance_lock())
    console::outf("✅ Lock file removed: {}", removed->string());
  else
    console::errf("⚠️ Failed to remove lock file: {}", removed.error());

  console::out("✅ Cleanup completed");
}

}  // namespace vl::cleanup
