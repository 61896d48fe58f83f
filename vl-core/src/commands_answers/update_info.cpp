#include "commands_answers/update_info.h"

namespace vl::commands_answers {

std::string serialize_update_info(const UpdateInfo& info) { return json::write_json(info); }

}  // namespace vl::commands_answers
