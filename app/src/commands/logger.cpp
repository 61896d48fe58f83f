#include "commands/logger.h"

#include "activity/logger/mod.h"

namespace vl::commands {
namespace logger = activity::logger;

Answer start_new_session(Call& call) {
  auto user_id = call.optional_arg<std::string>("userId");
  if (!user_id) return Err{user_id.error()};
  auto id = logger::start_new_session(std::move(*user_id));
  if (!id) return Err{id.error()};
  return json_text(*id);
}

Answer end_current_session(Call&) {
  auto summary = logger::end_session_command();
  if (!summary) return Err{summary.error()};
  return json_text(*summary);
}

Answer get_recent_intervals(Call&) { return json_text(logger::get_recent_intervals()); }

Answer get_session_stats(Call&) { return json_text(logger::get_session_stats()); }

Answer get_productivity_insights(Call&) { return json_text(logger::get_productivity_insights()); }

}  // namespace vl::commands
