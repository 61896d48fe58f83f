#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "state/cell.h"
#include "state/user.h"

namespace vl::state {

// The logged-in user with the organisation's settings; absent when nobody is logged in.
inline constinit Lazy<Guarded<std::optional<User>>> CURRENT_USER;

// A copy of the current user, independent of the cell. Error: "Failed to lock user state: {}".
Result<std::optional<User>> get_current_user();

// The current user's user id and organisation id as unsigned decimal texts, the stamp of the
// rows they own; two empty texts when nobody is logged in or the cell cannot be locked.
std::pair<std::string, std::string> get_user_and_org_ids();

}  // namespace vl::state
