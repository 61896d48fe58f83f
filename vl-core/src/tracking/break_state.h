#pragma once

// The state of the running break. BREAK_ACTIVE (state/cells.h) says whether a break runs;
// the cells here say since when, for how long, of which type and reason, and which row of
// `breaks` holds it. Numbers are 0 and texts empty while no break runs.
//
// Lock order: CURRENT_BREAK_TYPE, then CURRENT_BREAK_REASON, then BREAK_DB_ID; none of them is
// held across a database statement or a sleep, nor together with the current user or the
// logger's session cell.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "state/cell.h"

namespace vl::tracking {

// Unix seconds of the break's start.
inline constinit std::atomic<std::uint64_t> BREAK_STARTED_AT{0};
// Intended length of the break in seconds.
inline constinit std::atomic<std::uint64_t> BREAK_INTENDED_SECONDS{0};
inline constinit state::Lazy<state::Guarded<std::string>> CURRENT_BREAK_TYPE;
inline constinit state::Lazy<state::Guarded<std::optional<std::string>>> CURRENT_BREAK_REASON;
inline constinit state::Lazy<state::Guarded<std::string>> BREAK_DB_ID;

// The value of BREAK_ACTIVE.
bool is_on_break();

// Empties the break state (flag, numbers, then each text cell under its own lock; a cell
// whose lock cannot be taken is skipped). Leaves the database and the tracking flags alone:
// the break's row stays open for the recovery at the next start of the program.
void clear_break_state();

// Seconds of the running break so far, never more than its intended length; 0 without a
// break, without a start or intended length, or with a clock before 1970.
std::uint64_t break_elapsed_seconds();

// Pauses tracking for a break, and a running screen recording with it (its chunk ends).
void pause_for_break();

// Lets tracking count again after a break and resumes a recording the break paused with a
// new chunk. Does not start tracking.
void resume_after_break();

// Stores in TRACKING_REPORTED what the session heartbeat tells the server: true while tracking
// is on, not paused and no break runs. Called at every such change.
void report_tracking_state();

}  // namespace vl::tracking
