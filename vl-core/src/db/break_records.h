#pragma once

// Breaks: the open break and the finished breaks read from the breaks table, the upload form
// of a finished break, and a session's break list entry.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"

namespace vl::db {

// The newest break of the user without an end time (read with json::read_row).
struct OpenBreak {
  std::string id;
  std::string session_id;
  std::string break_type;
  std::optional<std::string> reason;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> task_id;
  std::optional<std::string> task_name;
  std::int64_t start_time = 0;
  std::int64_t intended_duration_seconds = 0;

  friend bool operator==(const OpenBreak&, const OpenBreak&) = default;
};

constexpr auto json_fields(json::Tag<OpenBreak>) {
  using R = OpenBreak;
  using json::field;
  return json::record("OpenBreak", field("id", &R::id), field("session_id", &R::session_id),
                      field("break_type", &R::break_type), field("reason", &R::reason),
                      field("project_id", &R::project_id), field("project_name", &R::project_name),
                      field("task_id", &R::task_id), field("task_name", &R::task_name),
                      field("start_time", &R::start_time),
                      field("intended_duration_seconds", &R::intended_duration_seconds));
}

// A finished break as the sync reads it (read with json::read_row).
struct BreakRecord {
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
  std::int64_t start_time = 0;
  std::int64_t end_time = 0;
  std::int64_t intended_duration_seconds = 0;
  std::int64_t duration_seconds = 0;
  std::int32_t was_auto_ended = 0;

  friend bool operator==(const BreakRecord&, const BreakRecord&) = default;
};

constexpr auto json_fields(json::Tag<BreakRecord>) {
  using R = BreakRecord;
  using json::field;
  return json::record("BreakRecord", field("id", &R::id), field("session_id", &R::session_id),
                      field("user_id", &R::user_id), field("org_id", &R::org_id),
                      field("break_type", &R::break_type), field("reason", &R::reason),
                      field("project_id", &R::project_id), field("project_name", &R::project_name),
                      field("task_id", &R::task_id), field("task_name", &R::task_name),
                      field("start_time", &R::start_time), field("end_time", &R::end_time),
                      field("intended_duration_seconds", &R::intended_duration_seconds),
                      field("duration_seconds", &R::duration_seconds),
                      field("was_auto_ended", &R::was_auto_ended));
}

// The upload form of a finished break: one element of an upload body's breaks.
struct BreakData {
  std::string id;
  std::string session_id;
  std::int64_t user_id = 0;
  std::int64_t org_id = 0;
  std::string break_type;
  std::optional<std::string> reason;
  std::optional<std::int64_t> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> task_id;
  std::optional<std::string> task_name;
  std::int64_t start_time = 0;
  std::int64_t end_time = 0;
  std::int64_t intended_duration_seconds = 0;
  std::int64_t duration_seconds = 0;
  bool was_auto_ended = false;

  friend bool operator==(const BreakData&, const BreakData&) = default;
};

constexpr auto json_fields(json::Tag<BreakData>) {
  using R = BreakData;
  using json::field;
  return json::record("BreakData", field("id", &R::id), field("session_id", &R::session_id),
                      field("user_id", &R::user_id), field("org_id", &R::org_id),
                      field("break_type", &R::break_type), field("reason", &R::reason),
                      field("project_id", &R::project_id), field("project_name", &R::project_name),
                      field("task_id", &R::task_id), field("task_name", &R::task_name),
                      field("start_time", &R::start_time), field("end_time", &R::end_time),
                      field("intended_duration_seconds", &R::intended_duration_seconds),
                      field("duration_seconds", &R::duration_seconds),
                      field("was_auto_ended", &R::was_auto_ended));
}

// One break of a session as its summary lists it (written only).
struct BreakSession {
  std::string break_type;
  std::uint64_t start_time = 0;
  std::uint64_t end_time = 0;
  std::uint64_t duration = 0;
  std::optional<std::string> reason;

  friend bool operator==(const BreakSession&, const BreakSession&) = default;
};

constexpr auto json_fields(json::Tag<BreakSession>) {
  using R = BreakSession;
  using json::field;
  return json::record("BreakSession", field("break_type", &R::break_type),
                      field("start_time", &R::start_time), field("end_time", &R::end_time),
                      field("duration", &R::duration), field("reason", &R::reason));
}

// The upload form of a finished break: the id texts as numbers (0 unless a plain decimal
// integer within 64 bits), the auto-ended flag from any non-zero value.
BreakData break_to_upload(BreakRecord record);

}  // namespace vl::db
