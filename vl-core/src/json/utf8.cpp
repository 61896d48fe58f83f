#include "json/utf8.h"

#include <fmt/format.h>

namespace vl::json {

std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end, std::size_t* bad) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (p + i >= end) {
      *bad = 0;
      return 0;
    }
    unsigned char b = p[i];
    if (b < lo || b > hi) {
      *bad = i;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

bool check_utf8(std::string_view bytes, Utf8Fault& fault) {
  auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  auto* end = begin + bytes.size();
  auto* p = begin;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t bad = 0;
    std::size_t n = utf8_sequence(p, end, &bad);
    if (n == 0) {
      fault.index = static_cast<std::size_t>(p - begin);
      fault.length = bad;
      return false;
    }
    p += n;
  }
  return true;
}

std::string describe(const Utf8Fault& fault) {
  if (fault.length == 0)
    return fmt::format("incomplete utf-8 byte sequence from index {}", fault.index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault.length, fault.index);
}

}  // namespace vl::json
