#pragma once

// The background auto-sync: a detached task that runs one silent sync at once and then every
// auto-sync period while it is switched on and the application is not exiting.

#include <atomic>
#include <cstdint>
#include <string>

#include "rt/task.h"

namespace vl::sync {

// The auto-sync runs. Set by its start; cleared by its stop, the shutdown and the task's end.
inline constinit std::atomic<bool> AUTO_SYNC_ACTIVE{false};

// "Background auto-sync started for: {}" with the data folder ("unknown" when it has none),
// or "Auto-sync already running". The task runs on the calling runtime (the shell's when
// called from elsewhere).
rt::Task<std::string> start_background_auto_sync();

// Switches the auto-sync off; the task ends at its next tick. "Background auto-sync stopped".
rt::Task<std::string> stop_background_auto_sync();

// The task of the start numbered `generation`: it ends at the first tick that finds the
// auto-sync switched off, the application exiting, or a later start.
rt::Task<void> run_auto_sync_loop(std::uint64_t generation);

}  // namespace vl::sync
