#include "db/break_records.h"

#include <utility>

#include "db/whole_number.h"

namespace vl::db {

BreakData break_to_upload(BreakRecord record) {
  BreakData out;
  out.id = std::move(record.id);
  out.session_id = std::move(record.session_id);
  out.user_id = parse_whole_number(record.user_id).value_or(0);
  out.org_id = parse_whole_number(record.org_id).value_or(0);
  out.break_type = std::move(record.break_type);
  out.reason = std::move(record.reason);
  out.project_id = record.project_id;
  out.project_name = std::move(record.project_name);
  out.task_id = record.task_id;
  out.task_name = std::move(record.task_name);
  out.start_time = record.start_time;
  out.end_time = record.end_time;
  out.intended_duration_seconds = record.intended_duration_seconds;
  out.duration_seconds = record.duration_seconds;
  out.was_auto_ended = record.was_auto_ended != 0;
  return out;
}

}  // namespace vl::db
