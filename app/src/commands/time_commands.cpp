#include "commands/time_commands.h"

#include <cstdint>
#include <string>

#include "session/heartbeat.h"
#include "time_tracking/reports.h"

namespace vl::commands {

Answer get_task_time_today(Call& call) {
  auto project_id = call.arg<std::uint64_t>("projectId");
  if (!project_id) return Err{project_id.error()};
  auto task_id = call.arg<std::uint64_t>("taskId");
  if (!task_id) return Err{task_id.error()};
  return json_text(time_tracking::get_task_time_today(*project_id, *task_id));
}

Answer get_project_time_today(Call& call) {
  auto project_id = call.arg<std::uint64_t>("projectId");
  if (!project_id) return Err{project_id.error()};
  return json_text(time_tracking::get_project_time_today(*project_id));
}

Answer get_today_time_breakdown(Call&) {
  return json_text(time_tracking::get_today_time_breakdown());
}

Answer get_time_tracking_range(Call& call) {
  auto start_date = call.arg<std::string>("startDate");
  if (!start_date) return Err{start_date.error()};
  auto end_date = call.arg<std::string>("endDate");
  if (!end_date) return Err{end_date.error()};
  auto range = time_tracking::get_time_tracking_range(*start_date, *end_date);
  if (!range) return Err{range.error()};
  return json_text(*range);
}

Answer get_all_time_stats(Call&) { return json_text(time_tracking::get_all_time_stats()); }

Answer check_force_logout(Call&) { return json_text(session::check_force_logout()); }

}  // namespace vl::commands
