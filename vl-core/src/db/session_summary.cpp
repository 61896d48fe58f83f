#include "db/session_summary.h"

namespace vl::db {

std::string serialize_session_summary(const SessionSummary& summary) {
  return json::write_json(summary);
}

std::string serialize_named_seconds(const std::vector<NamedSeconds>& list) {
  return json::write_json(list);
}

std::string serialize_break_sessions(const std::vector<BreakSession>& list) {
  return json::write_json(list);
}

}  // namespace vl::db
