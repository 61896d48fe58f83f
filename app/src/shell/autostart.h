#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/autostart.h"
#include "commands/invocation.h"
#include "json/value.h"

namespace vl::shell {

// The service's commands "enable", "disable", "is_enabled"; nothing for any other.
std::optional<commands::Answer> invoke_autostart(commands::AutostartManager& manager,
                                                 std::string_view command);

// The executable of the running process (/proc/self/exe).
Result<std::filesystem::path> current_executable();

}  // namespace vl::shell
