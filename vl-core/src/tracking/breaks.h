#pragma once

// Breaks: starting one (tracking stops, a row in `breaks` opens, a watchdog is armed), its
// status, its end by hand or by the watchdog at its intended length, and the start-up check
// that closes or takes up a break left open by an earlier run. A break never counts longer
// than intended: its duration is capped at the intended length and its end is start plus
// that duration.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/result.h"
#include "db/database.h"
#include "json/record.h"
#include "rt/task.h"

namespace vl::tracking {

// What the page asks for when it starts a break.
struct BreakRequest {
  std::string break_type;
  std::optional<std::string> reason;
  std::uint64_t intended_seconds = 0;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> task_id;
  std::optional<std::string> task_name;
};

struct BreakStarted {
  std::string status = "break_started";
  std::string break_id;
  std::string break_type;
  std::uint64_t start_time = 0;
  std::uint64_t intended_duration_seconds = 0;
  std::optional<std::string> reason;
};

struct RunningBreak {
  bool on_break = true;
  std::string break_type;
  std::uint64_t start_time = 0;
  std::uint64_t intended_duration_seconds = 0;
  std::uint64_t elapsed_seconds = 0;
  std::uint64_t remaining_seconds = 0;
};

struct NoBreak {
  bool on_break = false;
};

struct BreakEnded {
  std::string status = "break_ended";
  std::string break_type;
  std::uint64_t duration = 0;
  std::uint64_t start_time = 0;
  std::uint64_t end_time = 0;
  bool was_auto_ended = false;
  std::optional<std::string> reason;
};

// The start-up check's answers.
struct NoOpenBreak {
  std::string status = "none";
};
struct ExpiredBreak {
  std::string status = "expired";
  std::string break_type;
  std::int64_t duration_seconds = 0;
};
struct RestoredBreak {
  std::string status = "active";
  std::string break_id;
  std::string break_type;
  std::int64_t intended_duration_seconds = 0;
  std::int64_t elapsed_seconds = 0;
  std::int64_t remaining_seconds = 0;
  std::int64_t start_time = 0;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> task_id;
  std::optional<std::string> task_name;
};
using StartupBreak = std::variant<NoOpenBreak, ExpiredBreak, RestoredBreak>;

constexpr auto json_fields(json::Tag<BreakStarted>) {
  using R = BreakStarted;
  using json::field;
  return json::record("BreakStarted", field("status", &R::status), field("break_id", &R::break_id),
                      field("break_type", &R::break_type), field("start_time", &R::start_time),
                      field("intended_duration_seconds", &R::intended_duration_seconds),
                      field("reason", &R::reason));
}
constexpr auto json_fields(json::Tag<RunningBreak>) {
  using R = RunningBreak;
  using json::field;
  return json::record("RunningBreak", field("on_break", &R::on_break),
                      field("break_type", &R::break_type), field("start_time", &R::start_time),
                      field("intended_duration_seconds", &R::intended_duration_seconds),
                      field("elapsed_seconds", &R::elapsed_seconds),
                      field("remaining_seconds", &R::remaining_seconds));
}
constexpr auto json_fields(json::Tag<NoBreak>) {
  return json::record("NoBreak", json::field("on_break", &NoBreak::on_break));
}
constexpr auto json_fields(json::Tag<BreakEnded>) {
  using R = BreakEnded;
  using json::field;
  return json::record("BreakEnded", field("status", &R::status),
                      field("break_type", &R::break_type), field("duration", &R::duration),
                      field("start_time", &R::start_time), field("end_time", &R::end_time),
                      field("was_auto_ended", &R::was_auto_ended), field("reason", &R::reason));
}
constexpr auto json_fields(json::Tag<NoOpenBreak>) {
  return json::record("NoOpenBreak", json::field("status", &NoOpenBreak::status));
}
constexpr auto json_fields(json::Tag<ExpiredBreak>) {
  using R = ExpiredBreak;
  using json::field;
  return json::record("ExpiredBreak", field("status", &R::status),
                      field("break_type", &R::break_type),
                      field("duration_seconds", &R::duration_seconds));
}
constexpr auto json_fields(json::Tag<RestoredBreak>) {
  using R = RestoredBreak;
  using json::field;
  return json::record("RestoredBreak", field("status", &R::status), field("break_id", &R::break_id),
                      field("break_type", &R::break_type),
                      field("intended_duration_seconds", &R::intended_duration_seconds),
                      field("elapsed_seconds", &R::elapsed_seconds),
                      field("remaining_seconds", &R::remaining_seconds),
                      field("start_time", &R::start_time), field("project_id", &R::project_id),
                      field("project_name", &R::project_name), field("task_id", &R::task_id),
                      field("task_name", &R::task_name));
}

// start_break_tracking: claims the break, stops tracking (flush, logger session ended), stores
// the break's row (in a session made for the break alone when no logger session runs), pauses
// tracking and recording and arms the watchdog. Blocking (database statements).
Result<BreakStarted> start_break_tracking(const BreakRequest& request,
                                          db::Pool* pool = db::try_db_pool());

// get_break_status: the running break, or none.
Result<std::variant<NoBreak, RunningBreak>> get_break_status();

// Ends the running break at `end_time` (Unix seconds): closes its row, finishes its
// break-only session, empties the break state and lets the next interval start at the
// break's end. A manual end resumes tracking's counting; neither end starts tracking.
// Blocking (database statements).
Result<BreakEnded> end_break(std::uint64_t end_time, bool was_auto_ended,
                             db::Pool* pool = db::try_db_pool());

// end_break_tracking: ends the running break now, by hand.
Result<BreakEnded> end_break_tracking(db::Pool* pool = db::try_db_pool());

// check_break_on_startup: closes the logged-in user's open break when its intended length has
// passed, takes it up again (state, pause, watchdog) when not. Blocking.
Result<StartupBreak> check_break_on_startup(db::Pool* pool = db::try_db_pool());

// Arms the watchdog of a break, detached on the shell's runtime. `pool` outlives the task.
void spawn_break_watchdog(std::uint64_t start_time, std::uint64_t intended_seconds,
                          std::string break_id, db::Pool* pool = db::try_db_pool());

// The watchdog: waits until start + intended, then ends that break (if it still runs) at
// exactly that time. A watchdog of another break (another start or row) changes nothing.
rt::Task<void> run_break_watchdog(std::string break_id, std::uint64_t start_time,
                                  std::uint64_t intended_seconds,
                                  db::Pool* pool = db::try_db_pool());

// What the watchdog runs after ending a break while tracking was started again during it:
// the normal stop of tracking, announced to the page. The application installs it at
// start-up; without it the watchdog only clears the tracking flag.
using TrackingStop = std::function<rt::Task<void>()>;
void install_watchdog_tracking_stop(TrackingStop stop);

}  // namespace vl::tracking
