#include "activity/classify/idle.h"

#include "platform/desktop/idle.h"

namespace vl::activity::classify {

std::uint64_t get_system_idle_seconds() { return platform::desktop::system_idle_seconds(); }

}  // namespace vl::activity::classify
