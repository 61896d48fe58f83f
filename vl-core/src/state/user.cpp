#include "state/user.h"

namespace vl::state {

Result<User, json::JsonError> deserialize_user(const json::Value& value) {
  return json::read_json_value<User>(value);
}

void serialize_user_info(std::string& out, const UserInfo& info) { json::append_json(out, info); }

}  // namespace vl::state
