#pragma once

#include <string_view>

namespace vl::base {

// The program's version, from the project version of the build.
inline constexpr std::string_view kAppVersion = VL_APP_VERSION;

}  // namespace vl::base
