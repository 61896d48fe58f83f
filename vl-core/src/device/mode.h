#pragma once

#include <string_view>

namespace vl::device {

// The service's address when API_BASE_URL is unset in a development setting.
inline constexpr std::string_view kDevelopmentApiBaseUrl = "http://localhost:5000";

// Development mode: DEV_MODE is exactly "1", or API_BASE_URL (default
// "http://localhost:5000") names the loopback host. Prints its inputs and result each call.
bool is_development_mode();
// The same answer without the lines.
bool is_development_mode_quietly();

}  // namespace vl::device
