#pragma once

// Logger sessions: ids, start (cells reset, initial summary row) and end (summary computed
// from the stored intervals and saved).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/activity_interval.h"
#include "db/pool.h"
#include "db/session_summary.h"

namespace vl::activity::logger {

// "<local %Y%m%d_%H%M%S>_<counter, at least 4 digits>_<first 8 hex digits of a UUID>"; the
// process-wide counter starts at 0 and grows by one per id.
std::string generate_session_id();

// Starts a session under a new id. The cells change even when saving the initial summary
// fails; that failure is then the answer.
Result<std::string> start_session(db::Pool* pool, std::optional<std::string> user_id);

// Ends the current session: its summary is computed from the stored intervals and saved, then
// the cells are reset. Without a session it says so and answers an empty summary. A failure
// leaves the session running.
Result<db::SessionSummary> end_current_session(db::Pool* pool);

// The summary of a session's stored intervals (oldest first), from `start` (the session
// start, 0 when unknown) to `end`.
db::SessionSummary summarize_session(std::string session_id,
                                     const std::vector<db::ActivityInterval>& rows,
                                     std::uint64_t start, std::uint64_t end);

}  // namespace vl::activity::logger
