#pragma once

namespace vl::device {

// Development mode: DEV_MODE is exactly "1", or API_BASE_URL (default
// "http://localhost:5000") names the loopback host. Prints its inputs and result each call.
bool is_development_mode();
// The same answer without the lines.
bool is_development_mode_quietly();

}  // namespace vl::device
