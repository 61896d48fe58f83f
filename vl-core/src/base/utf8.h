#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vl::base {

// True when the whole text is UTF-8: no stray or cut-short sequence, no overlong form, no
// UTF-16 surrogate, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Number of UTF-16 code units the text takes (two beyond U+FFFF); nothing when the text is
// not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);

// Replaces every byte sequence that is not UTF-8 by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Converts ISO 8859-1 text to UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace vl::base
