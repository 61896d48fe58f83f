#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::json {

// The first fault of a byte string that is not valid UTF-8.
struct Utf8Fault {
  std::size_t index = 0;   // bytes before the fault are valid
  std::size_t length = 0;  // bytes of the invalid sequence; 0 when the text ends inside it
};

// Length of the valid UTF-8 sequence that starts at `p` (1 to 4), or 0 when none does.
// `*bad` receives the length of the maximal invalid prefix (0: the input ended inside it).
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end, std::size_t* bad);

// True when the whole text is valid UTF-8; else `fault` says where it breaks.
bool check_utf8(std::string_view bytes, Utf8Fault& fault);

// "invalid utf-8 sequence of {} bytes from index {}" or "incomplete utf-8 byte sequence from
// index {}".
std::string describe(const Utf8Fault& fault);

}  // namespace vl::json
