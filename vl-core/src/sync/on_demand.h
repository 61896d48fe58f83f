#pragma once

// Syncs run at a caller's request, outside the service's schedule: the page's commands, the
// auto-sync, the task after a stop of tracking and the shutdown.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/pool.h"
#include "rt/task.h"

namespace vl::sync {

// trigger_sync calls in progress; raised first, lowered on every way out.
inline constinit std::atomic<std::uint64_t> PENDING_SYNCS{0};
// When the last successful trigger_sync ended (Unix seconds, UTC); 0 until then.
inline constinit std::atomic<std::uint64_t> LAST_SYNC_TIME{0};

// The line under a report's title.
inline constexpr std::string_view kReportSeparator =
    "==========================================\n\n";

// One pass with the installed service's settings and client and the current access token:
// "Sync completed", or "Sync service not initialized", "Failed to get access token: {}" or
// the pass's error.
rt::Task<Result<std::string>> trigger_sync();

// trigger_sync with one console line on the outcome.
rt::Task<Result<std::string>> perform_silent_sync();

// Waits, in steps, while other on-demand syncs run, for at most the shutdown's sync wait.
rt::Task<void> wait_for_on_demand_syncs();

// Switches the auto-sync off, lets running syncs finish for a moment and runs a final sync:
// "App ready for shutdown", or "App ready for shutdown (sync failed)".
rt::Task<std::string> prepare_app_shutdown();

// The forced sync with its report of preconditions and counts (taken on `pool`; none counts
// nothing). Fails with "Cannot sync without user context" or trigger_sync's error.
rt::Task<Result<std::string>> force_sync_now_debug(db::Pool* pool);

}  // namespace vl::sync
