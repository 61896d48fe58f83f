#include "commands/time_commands.h"

#include <cstdint>
#include <string>

#include "activity/logger/mod.h"
#include "commands/counts.h"
#include "session/heartbeat.h"
#include "time_tracking/reports.h"
#include "time_tracking/totals.h"
#include "tracking/break_state.h"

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

rt::Task<Answer> save_current_session_time(Call& call) {
  auto seconds = count_arg(call, "seconds");
  if (!seconds) co_return Err{seconds.error()};
  auto break_seconds = count_arg(call, "breakSeconds");
  if (!break_seconds) co_return Err{break_seconds.error()};
  auto save = [seconds = *seconds, breaks = *break_seconds]() -> Answer {
    auto saved = time_tracking::save_current_session_time(seconds, breaks);
    if (!saved) return Err{saved.error().display()};
    return json_null();
  };
  co_return co_await answer_blocking(std::move(save));
}

rt::Task<Answer> get_live_today_total(Call&) {
  co_return co_await answer_blocking([]() -> Answer {
    return json_text(time_tracking::live_today_total(activity::logger::current_interval_seconds(),
                                                     tracking::break_elapsed_seconds()));
  });
}

rt::Task<Answer> get_today_total_time(Call&) {
  co_return co_await answer_blocking(
      []() -> Answer { return json_text(time_tracking::get_today_total_time()); });
}

rt::Task<Answer> get_today_break_time_cmd(Call&) {
  co_return co_await answer_blocking(
      []() -> Answer { return json_text(time_tracking::get_today_break_time()); });
}

rt::Task<Status<>> load_daily_totals() {
  auto loaded = co_await rt::spawn_blocking([]() -> Status<> {
                  auto r = time_tracking::load_time_tracking_data();
                  if (!r) return Err{r.error().display()};
                  return ok_unit;
                }).join();
  if (!loaded) co_return Err{loaded.error()};
  co_return std::move(*loaded);
}

Answer check_force_logout(Call&) { return json_text(session::check_force_logout()); }

}  // namespace vl::commands
