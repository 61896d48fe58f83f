#include "state/current_user.h"

#include <fmt/format.h>

#include <cstdint>
#include <system_error>

namespace vl::state {

Result<std::optional<User>> get_current_user() {
  try {
    return *CURRENT_USER->lock();
  } catch (const std::system_error& e) {
    return Err{fmt::format("Failed to lock user state: {}", e.what())};
  }
}

std::pair<std::string, std::string> get_user_and_org_ids() {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> ids;
  try {
    auto user = CURRENT_USER->lock();
    if (*user) ids.emplace((*user)->user_id, (*user)->organisation_id);
  } catch (const std::system_error&) {
    return {};
  }
  if (!ids) return {};
  return {fmt::format("{}", ids->first), fmt::format("{}", ids->second)};
}

}  // namespace vl::state
