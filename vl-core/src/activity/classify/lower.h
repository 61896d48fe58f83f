#pragma once

#include <string>
#include <string_view>

namespace vl::activity::classify {

// Lower-cases UTF-8 text with the full Unicode case mapping of no particular language
// ("İ" becomes "i̇", final sigma becomes "ς"). Bytes that are not UTF-8 become U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace vl::activity::classify
