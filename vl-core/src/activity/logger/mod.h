#pragma once

// The activity logger's running state and the commands that read it. Times are Unix seconds;
// 0 means "not set".

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "activity/window/input_hooks.h"
#include "base/result.h"
#include "db/activity_interval.h"
#include "db/database.h"
#include "db/session_summary.h"
#include "json/value.h"
#include "state/cell.h"
#include "state/selection.h"

namespace vl::activity::logger {

// What a flush needs to stamp a partial interval: the running activity thread's project,
// task and input counters.
struct FlushContext {
  std::optional<state::Selection> project;
  std::optional<state::Selection> task;
  window::InputCountersPtr counters;
};

// The id of the current logger session; empty when there is none. When first built it holds
// a freshly generated id (which uses up one value of the session id counter).
class SessionIdCell : public state::Guarded<std::string> {
 public:
  SessionIdCell();
};

inline constinit state::Lazy<SessionIdCell> CURRENT_SESSION_ID;
// Start of the current session; never set back to 0.
inline constinit std::atomic<std::uint64_t> SESSION_START_TIME{0};
// End of the last logged interval, the start of the next one.
inline constinit std::atomic<std::uint64_t> LAST_LOG_TIMESTAMP{0};
// Time of the last flush of a partial interval; the session's end when set.
inline constinit std::atomic<std::uint64_t> LAST_FLUSH_TIMESTAMP{0};
// A tick is building an interval.
inline constinit std::atomic<bool> TICK_IN_PROGRESS{false};
// A flush stored the session's last part before its end: a tick that comes after it (one
// that was under way when the stop came) logs nothing, or it would count the session's
// first seconds again.
inline constinit std::atomic<bool> SESSION_TAIL_FLUSHED{false};
// The newest intervals of the current session, oldest first.
inline constexpr std::size_t kRecentIntervalsCap = 100;
inline constinit state::Lazy<state::Guarded<std::vector<db::ActivityInterval>>> RECENT_INTERVALS;
// Present only while an activity thread runs. Lock it before the counters it holds.
inline constinit state::Lazy<state::Guarded<std::optional<FlushContext>>> CURRENT_FLUSH_CTX;

// The clock in whole Unix seconds; an error when it reads before 1970.
Result<std::uint64_t> unix_now();

// A score or mean that is not a finite number is stored as 0 (the columns take no NULL).
double finite_or_zero(double value);

// Start-up: the session start becomes now and the session id empty.
Status<> init_activity_logger();

std::string get_current_session_id();

// Seconds of the interval in progress while tracking runs unpaused, at most 120.
std::uint64_t current_interval_seconds();

// Ends the logger session, printing a failure instead of returning it.
void end_session_safely();

// Appends to RECENT_INTERVALS, dropping the oldest beyond the cap.
void remember_interval(db::ActivityInterval interval);

// Makes the exit clean-up and the fatal-error hook end the logger session (start-up).
void install_end_session_exit_step();

// ---- The minute tick and the partial interval ----

// Builds, scores and stores the interval since the previous tick and keeps it in memory.
// Takes and zeroes the counts; the first screenshot path is recorded. The error's text is
// what the caller prints.
Result<db::ActivityInterval> log_activity(window::InputCountersPtr counters,
                                          std::optional<state::Selection> project,
                                          std::optional<state::Selection> task,
                                          std::optional<std::vector<std::string>> screenshot_paths,
                                          db::Pool* pool = db::try_db_pool());

// What the next tick counts from after a flush: the session's start (a stop or a break follows)
// or the flush's end (tracking goes on, as after a sleep).
enum class AfterFlush { Restart, Continue };

// Saves the seconds since the last tick as one shorter interval of the running session, with
// the project, task and counters of CURRENT_FLUSH_CTX. Reports only on the console. Waits a
// little for a tick in progress, never for long.
void force_flush(db::Pool* pool = db::try_db_pool(), AfterFlush after = AfterFlush::Restart);

// What a tick does with the names of unusual input patterns it found: by default nothing.
// The screenshot service installs its suspicious capture here; the tick runs it on a thread
// of its own and does not wait for it. An empty function restores the default.
using SuspiciousCapture = std::function<void(std::vector<std::string> patterns)>;
void install_suspicious_capture(SuspiciousCapture capture);

// ---- Command bodies ----

// start_new_session: the new session's id.
Result<std::string> start_new_session(std::optional<std::string> user_id);
// end_current_session (command): the ended session's summary.
Result<db::SessionSummary> end_session_command();
// get_recent_intervals: the intervals in memory, oldest first.
std::vector<db::ActivityInterval> get_recent_intervals();
// get_session_stats: figures and ratings over the intervals in memory.
json::Value get_session_stats();
// get_productivity_insights: the productivity report over the intervals in memory.
json::Value get_productivity_insights();

}  // namespace vl::activity::logger
