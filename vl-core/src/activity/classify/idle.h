#pragma once

#include <cstdint>

namespace vl::activity::classify {

// Body of the command get_system_idle_seconds: whole seconds since the user's last
// keyboard or mouse input, 0 when the desktop cannot tell.
std::uint64_t get_system_idle_seconds();

}  // namespace vl::activity::classify
