#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "state/cell.h"
#include "state/time_tracking_data.h"
#include "state/tracked_thread.h"

namespace vl::state {

// Process-wide cells shared by the threads and subsystems. Times are Unix seconds (UTC).
//
// Built on first use; init_global_state builds them all at start-up so that later first
// uses never race on the hot paths.

// Today's total tracked seconds, breaks included, for the day in TRACKED_DAY.
inline constinit Lazy<std::atomic<std::uint64_t>> DAILY_TOTAL_SECONDS;
// Today's break seconds, for the day in TRACKED_DAY.
inline constinit Lazy<std::atomic<std::uint64_t>> DAILY_BREAK_SECONDS;
// The local date ("%Y-%m-%d") the two counters belong to; empty when no day is loaded.
inline constinit Lazy<Guarded<std::string>> TRACKED_DAY;
// A user is logged in.
inline constinit Lazy<std::atomic<bool>> LOGGED_IN;
// CURRENT_USER lives in state/current_user.h.
// The handles of the tracking threads still to be waited for.
inline constinit Lazy<Guarded<std::vector<TrackedThread>>> BACKGROUND_THREADS;
// Tracked seconds by day, project and task; nothing fills it.
inline constinit Lazy<Guarded<TimeTrackingData>> TIME_TRACKING_DATA;
// Id of the current activity interval, and when it was last stored (0 after a clear).
// INTERVAL_ID_SET_AT is changed only while the lock of CURRENT_INTERVAL_ID is held.
inline constinit Lazy<Guarded<std::optional<std::string>>> CURRENT_INTERVAL_ID;
inline constinit Lazy<std::atomic<std::uint64_t>> INTERVAL_ID_SET_AT;

// Plain flags and counters, false or 0 from the start of the process.
inline constinit std::atomic<bool> APP_EXITING{false};  // set once, never cleared
inline constinit std::atomic<bool> TRACKING_ACTIVE{false};
inline constinit std::atomic<bool> TRACKING_PAUSED{false};
inline constinit std::atomic<bool> RECORDING_ACTIVE{false};
inline constinit std::atomic<bool> RECORDING_PAUSED{false};  // no frames are taken while set
inline constinit std::atomic<bool> BREAK_ACTIVE{false};
// The tracking state the page last reported (set_tracking_state); sent with the heartbeat.
inline constinit std::atomic<bool> TRACKING_REPORTED{false};
inline constinit std::atomic<std::uint32_t> TRACKING_START_COUNT{0};

// Builds the lazily built cells in order and reports it. Called once by main, early.
void init_global_state();

std::uint64_t get_daily_break_seconds();
void set_daily_break_seconds(std::uint64_t seconds);
void set_daily_total_seconds(std::uint64_t seconds);

// The current interval id, or a fresh one when force is set, none is stored, or the stored
// one is 60 s old or older.
Result<std::string> get_or_create_interval_id(bool force);
Status<> set_current_interval_id(std::string id);
Status<> clear_current_interval_id();

}  // namespace vl::state
