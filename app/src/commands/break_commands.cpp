#include "commands/break_commands.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "commands/counts.h"
#include "commands/tracking.h"
#include "platform/console.h"
#include "state/cells.h"
#include "tracking/breaks.h"

namespace vl::commands {

namespace {

template <typename... Ts>
JsonText variant_json(const std::variant<Ts...>& value) {
  return std::visit([](const auto& v) { return json_text(v); }, value);
}

struct StoppedStatus {
  std::string status = "stopped";
  std::uint32_t session_id = 0;
};

constexpr auto json_fields(json::Tag<StoppedStatus>) {
  return json::record("StoppedStatus", json::field("status", &StoppedStatus::status),
                      json::field("session_id", &StoppedStatus::session_id));
}

}  // namespace

rt::Task<Answer> start_break_tracking(Call& call) {
  tracking::BreakRequest request;
  auto type = call.arg<std::string>("breakType");
  if (!type) co_return Err{type.error()};
  request.break_type = std::move(*type);
  auto reason = call.optional_arg<std::string>("reason");
  if (!reason) co_return Err{reason.error()};
  request.reason = std::move(*reason);
  auto intended = count_arg(call, "intendedDurationSeconds");
  if (!intended) co_return Err{intended.error()};
  request.intended_seconds = *intended;
  auto project_id = call.optional_arg<std::int64_t>("projectId");
  if (!project_id) co_return Err{project_id.error()};
  request.project_id = *project_id;
  auto project_name = call.optional_arg<std::string>("projectName");
  if (!project_name) co_return Err{project_name.error()};
  request.project_name = std::move(*project_name);
  auto task_id = call.optional_arg<std::int64_t>("taskId");
  if (!task_id) co_return Err{task_id.error()};
  request.task_id = *task_id;
  auto task_name = call.optional_arg<std::string>("taskName");
  if (!task_name) co_return Err{task_name.error()};
  request.task_name = std::move(*task_name);

  // Made before the co_await: a lambda built inside its expression is freed wrongly.
  auto start = [request = std::move(request)]() -> Answer {
    auto started = tracking::start_break_tracking(request);
    if (!started) return Err{started.error()};
    return json_text(*started);
  };
  co_return co_await answer_blocking(std::move(start));
}

rt::Task<Answer> get_break_status(Call&) {
  auto status = tracking::get_break_status();
  if (!status) co_return Err{status.error()};
  co_return variant_json(*status);
}

rt::Task<Answer> end_break_tracking(Call&) {
  co_return co_await answer_blocking([]() -> Answer {
    auto ended = tracking::end_break_tracking();
    if (!ended) return Err{ended.error()};
    return json_text(*ended);
  });
}

rt::Task<Answer> check_break_on_startup(Call&) {
  co_return co_await answer_blocking([]() -> Answer {
    auto checked = tracking::check_break_on_startup();
    if (!checked) return Err{checked.error()};
    return variant_json(*checked);
  });
}

void install_break_watchdog_stop(AppHandle& app) {
  tracking::install_watchdog_tracking_stop([&app]() -> rt::Task<void> {
    auto stopped = co_await stop_tracking();
    if (!stopped) {
      console::errf("⚠️ NATIVE: Stopping tracking after the break failed: {}", stopped.error());
      co_return;
    }
    const std::uint32_t started = state::TRACKING_START_COUNT.load();
    app.emit_all("tracking-status",
                 json_text(StoppedStatus{"stopped", started > 0 ? started - 1 : 0}));
  });
}

}  // namespace vl::commands
