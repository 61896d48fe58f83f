#include "commands_answers/login_result.h"

namespace vl::commands_answers {

std::string serialize_login_result(const LoginResult& result) { return json::write_json(result); }

}  // namespace vl::commands_answers
