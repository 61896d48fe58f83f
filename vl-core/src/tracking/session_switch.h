#pragma once

// The switch between tracking sessions. A start numbers a session and raises TRACKING_ACTIVE;
// a stop or a break start claims its end by clearing the flag. The threads of a session are
// listed in BACKGROUND_THREADS with its number, so that ending one session never touches the
// threads of a newer one, and a newer session opens its logger session only once every
// session claimed ended before it has ended its own.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "state/tracked_thread.h"

namespace vl::tracking {

// Starts claim tracking one at a time under this lock, and the end of a session is claimed
// against them. Never held across work that waits.
std::mutex& switch_mutex();

struct OpenedSession {
  std::uint32_t number = 0;
  std::stop_token stop;  // asked once the session has ended
};

// With switch_mutex held and tracking off: numbers a new session, asks the threads of an
// earlier session still running to stop, clears TRACKING_PAUSED and raises TRACKING_ACTIVE.
OpenedSession open_session_locked();

// The logger-session lock: held while a start opens the logger session of its tracking
// session, while a stop or a break start ends it, and while a start announces "active".
std::unique_lock<std::mutex> lock_logger_session();
// The same for a start: waits first until every claimed end has ended its logger session.
std::unique_lock<std::mutex> lock_logger_session_for_start();

// The claimed end of a tracking session. Until `logger_session_ended` (or its destruction),
// no new logger session is opened.
class EndedSession {
 public:
  EndedSession(std::uint32_t number, std::stop_source stop);
  EndedSession(EndedSession&& other) noexcept;
  EndedSession& operator=(EndedSession&&) = delete;
  EndedSession(const EndedSession&) = delete;
  ~EndedSession();

  std::uint32_t number() const { return number_; }
  // Asks the session's threads to stop now rather than at their next turn.
  void request_stop() { stop_.request_stop(); }
  // Called with the logger-session lock held once the session's logger session has ended.
  void logger_session_ended(const std::unique_lock<std::mutex>& held);

 private:
  std::uint32_t number_;
  std::stop_source stop_;
  bool pending_ = true;
};

// Clears TRACKING_ACTIVE and answers the session it ended; nothing when tracking was off.
std::optional<EndedSession> claim_session_end();

// Lists a thread of a tracking session (tagged with its number); when the list cannot be
// locked the thread is detached and runs on.
void add_session_thread(state::TrackedThread thread);

// Takes out of BACKGROUND_THREADS the handles of session `session` and of older sessions
// (only those of `role` when given); a newer session's handles stay.
std::vector<state::TrackedThread> take_session_threads(
    std::uint32_t session, std::optional<state::ThreadRole> role = std::nullopt);

// Stops the browser address poller of session `session` (and of older ones) and waits for
// it until `deadline`, so that its last visits are stored while the logger session runs.
void stop_browser_pollers(std::uint32_t session, std::chrono::steady_clock::time_point deadline);

}  // namespace vl::tracking
