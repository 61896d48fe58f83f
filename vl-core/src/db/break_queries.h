#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/break_records.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// The user's newest break without an end time, if any.
Result<std::optional<OpenBreak>, DbError> get_open_break(Pool& pool, std::string_view user_id);

// Closes a break. An id that matches no break is not an error.
Status<DbError> update_break_end(Pool& pool, std::string_view break_id, std::int64_t end_time,
                                 std::int64_t duration_seconds, bool was_auto_ended);

// A break as it starts: the row is open (no end time) and not synced.
struct NewBreak {
  std::string id;
  std::string session_id;
  std::string user_id;
  std::string org_id;
  std::string break_type;
  std::optional<std::string> reason;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> task_id;
  std::optional<std::string> task_name;
  std::int64_t start_time = 0;  // also the row's creation time
  std::int64_t intended_duration_seconds = 0;
};

Status<DbError> insert_break(Pool& pool, const NewBreak& row);

// The summary row of a session made for a break alone: no activity, times all `now`. A
// session already stored keeps its row.
struct BreakOnlySession {
  std::string session_id;
  std::string user_id;
  std::string org_id;
  std::string device_id;
  std::string device_name;
  std::int64_t now = 0;
};

Status<DbError> insert_break_only_session(Pool& pool, const BreakOnlySession& row);

// The session a break belongs to; nothing when no break has the id.
Result<std::optional<std::string>, DbError> get_break_session_id(Pool& pool,
                                                                 std::string_view break_id);

// A session summary's break list text; nothing when the session has no summary.
Result<std::optional<std::string>, DbError> get_session_break_list(Pool& pool,
                                                                   std::string_view session_id);

// Closes the summary of a break-only session (one without intervals) with its break: end and
// update time, duration, break time and break list. A session holding activity is left as it
// is; that is not an error.
Status<DbError> finish_break_only_session(Pool& pool, std::string_view session_id,
                                          std::int64_t break_end, std::int64_t duration,
                                          std::string_view break_list);

}  // namespace vl::db
