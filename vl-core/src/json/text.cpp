#include "json/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "json/utf8.h"

namespace vl::json {

std::string JsonError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

namespace {

// 0: written as is; 1: short escape; 2: \u00XX.
constexpr auto kEscape = [] {
  struct Table {
    unsigned char kind[256] = {};
    char letter[256] = {};
  } t;
  for (int c = 0; c < 0x20; ++c) t.kind[c] = 2;
  const char* pairs[] = {"\bb", "\tt", "\nn", "\ff", "\rr", "\"\"", "\\\\"};
  for (const char* p : pairs) {
    t.kind[static_cast<unsigned char>(p[0])] = 1;
    t.letter[static_cast<unsigned char>(p[0])] = p[1];
  }
  return t;
}();

int failed(bool) { return -1; }

// The powers of ten a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decimal exponent of the first significant digit of a real literal (for telling an
// underflow from an overflow).
long leading_exponent(std::string_view lit) {
  std::size_t i = lit.front() == '-' ? 1 : 0;
  std::size_t point = lit.find('.', i);
  std::size_t e = lit.find_first_of("eE", i);
  std::size_t mant_end = e == std::string_view::npos ? lit.size() : e;
  std::size_t int_end = point == std::string_view::npos ? mant_end : point;
  long pos = 0;
  bool found = false;
  for (std::size_t k = i; k < int_end; ++k) {
    if (lit[k] != '0') {
      pos = static_cast<long>(int_end - k) - 1;
      found = true;
      break;
    }
  }
  if (!found && point != std::string_view::npos) {
    for (std::size_t k = point + 1; k < mant_end; ++k) {
      if (lit[k] != '0') {
        pos = -static_cast<long>(k - point);
        found = true;
        break;
      }
    }
  }
  if (!found) return std::numeric_limits<long>::min();
  long exp = 0;
  if (e != std::string_view::npos) {
    std::size_t k = e + 1;
    bool neg = false;
    if (lit[k] == '+' || lit[k] == '-') neg = lit[k++] == '-';
    for (; k < lit.size(); ++k) exp = std::min(exp * 10 + (lit[k] - '0'), 1000000L);
    if (neg) exp = -exp;
  }
  return pos + exp;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* run = text.data();
  const char* end = text.data() + text.size();
  for (const char* p = run; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    unsigned char kind = kEscape.kind[c];
    if (kind == 0) continue;
    out.append(run, p);
    run = p + 1;
    if (kind == 1) {
      out.push_back('\\');
      out.push_back(kEscape.letter[c]);
    } else {
      const char* hex = "0123456789abcdef";
      char buf[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(buf, 6);
    }
  }
  out.append(run, end);
  out.push_back('"');
}

void append_integer(std::string& out, std::uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_integer(std::string& out, std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_real(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  if (value == 0) {
    out.append("0.0");
    return;
  }
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // buf holds d[.ddd]e(+|-)xx
  char digits[24];
  int n = 0;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  ++p;  // 'e'
  bool neg_exp = *p++ == '-';
  int exp = 0;
  for (; p < r.ptr; ++p) exp = exp * 10 + (*p - '0');
  if (neg_exp) exp = -exp;

  if (exp >= 0 && exp <= 15) {
    if (n > exp + 1) {
      out.append(digits, static_cast<std::size_t>(exp + 1));
      out.push_back('.');
      out.append(digits + exp + 1, static_cast<std::size_t>(n - exp - 1));
    } else {
      out.append(digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(exp + 1 - n), '0');
      out.append(".0");
    }
  } else if (exp >= -5 && exp < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.append(exp > 0 ? "e+" : "e-");
    append_integer(out, static_cast<std::uint64_t>(exp > 0 ? exp : -exp));
  }
}

std::string real_text(double value) {
  std::string s;
  append_real(s, value);
  return s;
}

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Unsigned:
      return fmt::format("integer `{}`", n.u);
    case Number::Signed:
      return fmt::format("integer `{}`", n.i);
    case Number::Real:
      break;
  }
  return fmt::format("floating point `{}`", real_text(n.d));
}

// ---- Scanner ----

bool Scanner::fail_at(std::string_view message, const char* at, bool at_end) {
  std::size_t idx =
      at_end ? static_cast<std::size_t>(end_ - begin_) : static_cast<std::size_t>(at - begin_);
  std::size_t line = 1, line_start = 0;
  for (const char* q = begin_; q < begin_ + idx; ++q) {
    q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(begin_ + idx - q)));
    if (!q) break;
    ++line;
    line_start = static_cast<std::size_t>(q - begin_) + 1;
  }
  error_.message.assign(message);
  error_.line = line;
  error_.column = at_end ? idx - line_start : idx - line_start + 1;
  return false;
}

bool Scanner::fail_here(std::string_view message) {
  if (p_ >= end_) return fail_eof(message);
  return fail_at(message, p_, false);
}
bool Scanner::fail_back(std::string_view message) { return fail_at(message, p_ - 1, false); }
bool Scanner::fail_eof(std::string_view message) { return fail_at(message, end_, true); }

bool Scanner::scan_literal(std::string_view word) {
  for (char c : word) {
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (*p_ != c) return fail_here("expected ident");
    ++p_;
  }
  return true;
}

bool Scanner::read_hex(unsigned& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (p_ == end_) return fail_eof("EOF while parsing a string");
    int h = hex_value(*p_);
    if (h < 0) return fail_here("unexpected end of hex escape");
    out = out * 16 + static_cast<unsigned>(h);
    ++p_;
  }
  return true;
}

bool Scanner::scan_escape(std::string& out) {
  if (p_ == end_) return fail_eof("EOF while parsing a string");
  switch (*p_) {
    case '"':
      out.push_back('"');
      break;
    case '\\':
      out.push_back('\\');
      break;
    case '/':
      out.push_back('/');
      break;
    case 'b':
      out.push_back('\b');
      break;
    case 'f':
      out.push_back('\f');
      break;
    case 'n':
      out.push_back('\n');
      break;
    case 'r':
      out.push_back('\r');
      break;
    case 't':
      out.push_back('\t');
      break;
    case 'u': {
      ++p_;
      unsigned cp = 0;
      if (!read_hex(cp)) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (p_ == end_) return fail_eof("EOF while parsing a string");
        if (*p_ != '\\') return fail_here("lone leading surrogate in hex escape");
        ++p_;
        if (p_ == end_) return fail_eof("EOF while parsing a string");
        if (*p_ != 'u') return fail_here("lone leading surrogate in hex escape");
        ++p_;
        unsigned lo = 0;
        if (!read_hex(lo)) return false;
        if (lo < 0xDC00 || lo > 0xDFFF) return fail_back("lone leading surrogate in hex escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return fail_back("invalid unicode code point");
      }
      append_utf8(out, cp);
      return true;
    }
    default:
      return fail_here("invalid escape");
  }
  ++p_;
  return true;
}

bool Scanner::scan_string(std::string_view& out) {
  ++p_;  // opening quote
  const char* start = p_;
  bool copied = false;
  for (;;) {
    p_ = skip_plain(p_);
    if (p_ == end_) return fail_eof("EOF while parsing a string");
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      if (copied) {
        scratch_.append(start, p_);
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      scratch_.append(start, p_);
      ++p_;
      if (!scan_escape(scratch_)) return false;
      start = p_;
      continue;
    }
    if (c < 0x20)
      return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    std::size_t bad = 0;
    std::size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p_),
                                  reinterpret_cast<const unsigned char*>(end_), &bad);
    if (n == 0) {
      if (bad == 0) return fail_eof("EOF while parsing a string");
      return fail_here("invalid unicode code point");
    }
    p_ += n;
  }
}

bool Scanner::scan_number(Number& out) {
  const char* start = p_;
  bool neg = false;
  if (*p_ == '-') {
    neg = true;
    ++p_;
  }
  if (p_ == end_) return fail_eof("EOF while parsing a value");
  std::uint64_t mag = 0;
  bool overflow = false;
  std::size_t count = 1;  // digits before the point
  if (*p_ == '0') {
    ++p_;
    if (p_ < end_ && is_digit(*p_)) return fail_here("invalid number");
  } else if (is_digit(*p_)) {
    const char* digits = p_;
    while (p_ < end_ && is_digit(*p_)) ++p_;
    // Up to 19 digits always fit; the 20th may overflow.
    count = static_cast<std::size_t>(p_ - digits);
    for (std::size_t i = 0; i < count && i < 19; ++i)
      mag = mag * 10 + static_cast<unsigned>(digits[i] - '0');
    if (count == 20) {
      unsigned d = static_cast<unsigned>(digits[19] - '0');
      if (mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
        overflow = true;
      else
        mag = mag * 10 + d;
    } else if (count > 20) {
      overflow = true;
    }
  } else {
    return fail_here("invalid number");
  }
  bool real = overflow;
  const char* fraction = nullptr;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (!is_digit(*p_)) return fail_here("invalid number");
    fraction = p_;
    while (p_ < end_ && is_digit(*p_)) ++p_;
    real = true;
  }
  bool exponent = false;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (!is_digit(*p_)) return fail_here("invalid number");
    while (p_ < end_ && is_digit(*p_)) ++p_;
    real = true;
    exponent = true;
  }
  if (!real) {
    if (!neg || mag == 0) {
      out.kind = Number::Unsigned;
      out.u = mag;
      return true;
    }
    if (mag <= (std::uint64_t{1} << 63)) {
      out.kind = Number::Signed;
      out.i = static_cast<std::int64_t>(std::uint64_t{0} - mag);
      return true;
    }
  }
  out.kind = Number::Real;
  // A short decimal fraction: its digits as an integer of at most 53 bits over an exact power
  // of ten; the one division rounds correctly.
  if (fraction && !exponent && !overflow && count + static_cast<std::size_t>(p_ - fraction) <= 19 &&
      p_ - fraction <= 22) {
    std::uint64_t digits = mag;
    for (const char* q = fraction; q < p_; ++q)
      digits = digits * 10 + static_cast<unsigned>(*q - '0');
    if (digits <= (std::uint64_t{1} << 53)) {
      out.d = static_cast<double>(digits) / kPowersOfTen[p_ - fraction];
      if (neg) out.d = -out.d;
      return true;
    }
  }
  auto r = std::from_chars(start, p_, out.d);
  if (r.ec == std::errc::result_out_of_range) {
    if (leading_exponent(std::string_view(start, static_cast<std::size_t>(p_ - start))) >= 0)
      return fail_back("number out of range");
    out.d = neg ? -0.0 : 0.0;
  }
  return true;
}

bool Scanner::describe_next(std::string& found) {
  switch (peek()) {
    case -1:
      return fail_eof("EOF while parsing a value");
    case 'n':
      if (!scan_literal("null")) return false;
      found = "null";
      return true;
    case 't':
      if (!scan_literal("true")) return false;
      found = "boolean `true`";
      return true;
    case 'f':
      if (!scan_literal("false")) return false;
      found = "boolean `false`";
      return true;
    case '"': {
      std::string_view s;
      if (!scan_string(s)) return false;
      found = "string ";
      append_string(found, s);
      return true;
    }
    case '[':
      found = "sequence";
      return true;
    case '{':
      found = "map";
      return true;
    default:
      if (*p_ == '-' || is_digit(*p_)) {
        Number n;
        if (!scan_number(n)) return false;
        found = describe_number(n);
        return true;
      }
      return fail_here("expected value");
  }
}

bool Scanner::fail_found(std::string_view expected) {
  std::string found;
  if (!describe_next(found)) return false;
  auto message = fmt::format("invalid type: {}, expected {}", found, expected);
  // A container is reported at its bracket, which stays unread; a scalar at its last byte.
  if (found == "sequence" || found == "map") return fail_here(message);
  return fail_back(message);
}

bool Scanner::read_text_full(std::string& out) {
  if (peek() != '"') return fail_found("a string");
  std::string_view s;
  if (!scan_string(s)) return false;
  out.assign(s);
  return true;
}

bool Scanner::read_bool_full(bool& out) {
  int c = peek();
  if (c == 't') {
    out = true;
    return scan_literal("true");
  }
  if (c == 'f') {
    out = false;
    return scan_literal("false");
  }
  return fail_found("a boolean");
}

bool Scanner::read_unsigned_full(std::uint64_t& out, std::uint64_t max, std::string_view word) {
  int c = peek();
  if (c != '-' && (c < '0' || c > '9')) return fail_found(word);
  Number n;
  if (!scan_number(n)) return false;
  switch (n.kind) {
    case Number::Unsigned:
      if (n.u > max) break;
      out = n.u;
      return true;
    case Number::Signed:
      break;
    case Number::Real:
      return fail_back(fmt::format("invalid type: {}, expected {}", describe_number(n), word));
  }
  return fail_back(fmt::format("invalid value: {}, expected {}", describe_number(n), word));
}

bool Scanner::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max,
                          std::string_view word) {
  int c = peek();
  if (c != '-' && (c < '0' || c > '9')) return fail_found(word);
  Number n;
  if (!scan_number(n)) return false;
  switch (n.kind) {
    case Number::Unsigned:
      if (n.u > static_cast<std::uint64_t>(max)) break;
      out = static_cast<std::int64_t>(n.u);
      return true;
    case Number::Signed:
      if (n.i < min) break;
      out = n.i;
      return true;
    case Number::Real:
      return fail_back(fmt::format("invalid type: {}, expected {}", describe_number(n), word));
  }
  return fail_back(fmt::format("invalid value: {}, expected {}", describe_number(n), word));
}

bool Scanner::read_real(double& out) {
  int c = peek();
  if (c != '-' && (c < '0' || c > '9')) return fail_found("f64");
  Number n;
  if (!scan_number(n)) return false;
  switch (n.kind) {
    case Number::Unsigned:
      out = static_cast<double>(n.u);
      break;
    case Number::Signed:
      out = static_cast<double>(n.i);
      break;
    case Number::Real:
      out = n.d;
      break;
  }
  return true;
}

int Scanner::next_element_full(bool first) {
  skip_ws();
  if (p_ == end_) return failed(fail_eof("EOF while parsing a list"));
  if (*p_ == ']') {
    ++p_;
    ++budget_;
    return 0;
  }
  if (!first) {
    if (*p_ != ',') return failed(fail_here("expected `,` or `]`"));
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == ']') return failed(fail_here("trailing comma"));
  }
  return 1;
}

int Scanner::next_key_full(bool first, std::string_view& key, std::string_view expected) {
  skip_ws();
  if (p_ == end_) return failed(fail_eof("EOF while parsing an object"));
  if (*p_ == '}') {
    ++p_;
    ++budget_;
    return 0;
  }
  if (!first) {
    if (*p_ != ',') return failed(fail_here("expected `,` or `}`"));
    ++p_;
    skip_ws();
    if (p_ == end_) return failed(fail_eof("EOF while parsing an object"));
    if (*p_ == '}') return failed(fail_here("trailing comma"));
  }
  if (*p_ != '"') return failed(fail_here("key must be a string"));
  std::size_t n = expected.size();
  if (n != 0 && static_cast<std::size_t>(end_ - p_) > n + 1 && p_[n + 1] == '"' &&
      same_bytes(p_ + 1, expected.data(), n)) {
    key = expected;  // the key the reader hoped for, written without escapes
    p_ += n + 2;
  } else if (!scan_string(key)) {
    return -1;
  }
  skip_ws();
  if (p_ == end_) return failed(fail_eof("EOF while parsing an object"));
  if (*p_ != ':') return failed(fail_here("expected `:`"));
  ++p_;
  return 1;
}

bool Scanner::end_record_array(std::size_t fields) {
  skip_ws();
  if (p_ < end_ && *p_ == ']') {
    ++p_;
    ++budget_;
    return true;
  }
  if (value_mode_) {
    std::size_t length = fields;
    for (;;) {
      skip_ws();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        if (!skip_value()) return false;
        ++length;
        continue;
      }
      break;
    }
    return fail_here(fmt::format("invalid length {}, expected fewer elements in array", length));
  }
  if (p_ == end_) return fail_eof("EOF while parsing a list");
  if (*p_ == ',') {
    const char* comma = p_;
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == ']') return fail_here("trailing comma");
    return fail_at("trailing characters", comma, false);
  }
  return fail_here("trailing characters");
}

bool Scanner::skip_value() {
  std::string stack;  // '[' or '{' per open container
  for (;;) {
    // One value is due.
    int c = peek();
    switch (c) {
      case -1:
        return fail_eof("EOF while parsing a value");
      case '"': {
        std::string_view s;
        if (!scan_string(s)) return false;
        break;
      }
      case 'n':
        if (!scan_literal("null")) return false;
        break;
      case 't':
        if (!scan_literal("true")) return false;
        break;
      case 'f':
        if (!scan_literal("false")) return false;
        break;
      case '[':
        ++p_;
        skip_ws();
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          break;
        }
        stack.push_back('[');
        continue;
      case '{': {
        ++p_;
        std::string_view key;
        skip_ws();
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          break;
        }
        if (p_ == end_) return fail_eof("EOF while parsing an object");
        if (*p_ != '"') return fail_here("key must be a string");
        if (!scan_string(key)) return false;
        skip_ws();
        if (p_ == end_) return fail_eof("EOF while parsing an object");
        if (*p_ != ':') return fail_here("expected `:`");
        ++p_;
        stack.push_back('{');
        continue;
      }
      default:
        if (*p_ == '-' || is_digit(*p_)) {
          Number n;
          if (!scan_number(n)) return false;
          break;
        }
        return fail_here("expected value");
    }
    // A value ended: close finished containers, or go on to the next element or member.
    for (;;) {
      if (stack.empty()) return true;
      skip_ws();
      bool array = stack.back() == '[';
      if (p_ == end_)
        return fail_eof(array ? "EOF while parsing a list" : "EOF while parsing an object");
      char close = array ? ']' : '}';
      if (*p_ == close) {
        ++p_;
        stack.pop_back();
        continue;
      }
      if (*p_ != ',') return fail_here(array ? "expected `,` or `]`" : "expected `,` or `}`");
      ++p_;
      skip_ws();
      if (p_ < end_ && *p_ == close) return fail_here("trailing comma");
      if (!array) {
        if (p_ == end_) return fail_eof("EOF while parsing an object");
        if (*p_ != '"') return fail_here("key must be a string");
        std::string_view key;
        if (!scan_string(key)) return false;
        skip_ws();
        if (p_ == end_) return fail_eof("EOF while parsing an object");
        if (*p_ != ':') return fail_here("expected `:`");
        ++p_;
      }
      break;
    }
  }
}

bool Scanner::finish() {
  skip_ws();
  if (p_ != end_) return fail_here("trailing characters");
  return true;
}

}  // namespace vl::json
