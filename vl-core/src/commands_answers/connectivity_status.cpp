#include "commands_answers/connectivity_status.h"

namespace vl::commands_answers {

std::string serialize_connectivity_status(const auth::network::ConnectivityStatus& status) {
  return json::write_json(status);
}

}  // namespace vl::commands_answers
