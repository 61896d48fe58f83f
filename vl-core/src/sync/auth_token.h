#pragma once

#include <optional>
#include <string>

#include "rt/task.h"

namespace vl::sync {

// Replaces the sync service's copy of the access token (none: the service looks the token
// up again before its next pass). Does nothing while no sync service exists.
rt::Task<void> set_auth_token(std::optional<std::string> token);

}  // namespace vl::sync
