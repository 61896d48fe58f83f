#include "sync/auto_sync.h"

#include <fmt/format.h>

#include <mutex>

#include "platform/console.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/periods.h"
#include "sync/blocking.h"
#include "sync/on_demand.h"
#include "sync/pass.h"

namespace vl::sync {

namespace {

// A start and the end of a task change the flag and the generation together, so a task that
// ends late never switches off the task of a later start.
std::mutex start_mu;
std::uint64_t current_generation = 0;

// Ends the task of `generation`; the flag stays as it is when a later start owns it.
void end_task(std::uint64_t generation) {
  {
    std::lock_guard lock(start_mu);
    if (generation == current_generation) AUTO_SYNC_ACTIVE.store(false);
  }
  console::out("🔄 Auto-sync background task stopped");
}

bool is_current(std::uint64_t generation) {
  std::lock_guard lock(start_mu);
  return generation == current_generation;
}

}  // namespace

rt::Task<std::string> start_background_auto_sync() {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(start_mu);
    if (AUTO_SYNC_ACTIVE.exchange(true)) co_return std::string("Auto-sync already running");
    generation = ++current_generation;
  }
  const std::string label = get_app_data_dir_string().value_or("unknown");
  console::outf("🔄 Starting auto-sync for: {}", label);
  // The handle is dropped: the task runs detached.
  rt::spawn(calling_runtime(), run_auto_sync_loop(generation));
  co_return fmt::format("Background auto-sync started for: {}", label);
}

rt::Task<std::string> stop_background_auto_sync() {
  AUTO_SYNC_ACTIVE.store(false);
  co_return std::string("Background auto-sync stopped");
}

rt::Task<void> run_auto_sync_loop(std::uint64_t generation) {
  rt::Interval ticks(state::periods().auto_sync);
  for (;;) {
    co_await ticks.tick();
    if (!AUTO_SYNC_ACTIVE.load() || state::APP_EXITING.load() || !is_current(generation)) break;
    if (PENDING_SYNCS.load() != 0) continue;
    Result<std::string> result = co_await perform_silent_sync();
    if (result)
      console::out("✅ Background auto-sync completed");
    else
      console::errf("🔄 Background auto-sync failed: {}", result.error());
  }
  end_task(generation);
}

}  // namespace vl::sync
