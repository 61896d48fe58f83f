#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl::json {

// Spelling of single values.
void append_string(std::string& out, std::string_view text);
void append_real(std::string& out, double value);  // shortest form; null when not finite
void append_integer(std::string& out, std::uint64_t value);
void append_integer(std::string& out, std::int64_t value);
std::string real_text(double value);

// Appends tokens to one growing buffer, compact or indented by two spaces per level.
class Writer {
 public:
  Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  void null() { out_.append("null"); }
  void boolean(bool v) { out_.append(v ? "true" : "false"); }
  void integer(std::uint64_t v) { append_integer(out_, v); }
  void integer(std::int64_t v) { append_integer(out_, v); }
  void real(double v) { append_real(out_, v); }
  void string(std::string_view v) { append_string(out_, v); }

  void begin_object() { open('{'); }
  void key(std::string_view k) {
    next();
    append_string(out_, k);
    out_.push_back(':');
    if (pretty_) out_.push_back(' ');
  }
  void end_object() { close('}'); }

  void begin_array() { open('['); }
  void element() { next(); }
  void end_array() { close(']'); }

 private:
  void open(char c) {
    out_.push_back(c);
    ++depth_;
    first_ = true;
  }
  void next() {
    if (!first_) out_.push_back(',');
    first_ = false;
    if (pretty_) newline();
  }
  void close(char c) {
    --depth_;
    if (pretty_ && !first_) newline();
    first_ = false;
    out_.push_back(c);
  }
  void newline() {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }

  std::string& out_;
  bool pretty_;
  int depth_ = 0;
  bool first_ = true;
};

// A JSON number as scanned.
struct Number {
  enum Kind { Unsigned, Signed, Real } kind = Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// One pass over a JSON text. Every method that can fail returns false and leaves the fault
// in error(); the first fault ends the reading. With `value_mode` the text is the compact
// writing of a parsed value, and an array shape with elements left over reports its length.
class Scanner {
 public:
  static constexpr int kNestingBudget = 128;

  explicit Scanner(std::string_view text, bool value_mode = false)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        value_mode_(value_mode) {}

  bool value_mode() const { return value_mode_; }
  const JsonError& error() const { return error_; }
  JsonError take_error() { return std::move(error_); }

  // Next character after whitespace, or -1 at the end of the text.
  int peek() {
    skip_ws();
    return p_ < end_ ? static_cast<unsigned char>(*p_) : -1;
  }

  // Scalars by kind. The `word` names the kind in error texts. The inline parts take the
  // common spellings (no whitespace, no escapes, ASCII text, short integers) and hand
  // everything else, faults included, to the full readers from the same position.
  bool read_text(std::string& out) {
    if (p_ < end_ && *p_ == '"') {
      const char* start = p_ + 1;
      const char* q = skip_plain(start);
      if (q < end_ && *q == '"') {
        out = std::string(start, q);
        p_ = q + 1;
        return true;
      }
    }
    return read_text_full(out);
  }
  bool read_bool(bool& out) {
    if (end_ - p_ >= 4 && std::memcmp(p_, "true", 4) == 0) {
      out = true;
      p_ += 4;
      return true;
    }
    if (end_ - p_ >= 5 && std::memcmp(p_, "false", 5) == 0) {
      out = false;
      p_ += 5;
      return true;
    }
    return read_bool_full(out);
  }
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view word) {
    // Up to 19 digits, without a leading zero, and no fraction or exponent after them.
    const char* q = p_;
    const char* limit = end_ - p_ > 19 ? p_ + 19 : end_;
    std::uint64_t v = 0;
    if (end_ - q >= 8 && eight_digits(q, v)) q += 8;
    for (unsigned d; q < limit && (d = static_cast<unsigned char>(*q) - '0') < 10; ++q)
      v = v * 10 + d;
    bool plain = q != p_ && (q - p_ == 1 || *p_ != '0') &&
                 (q == end_ || (!is_digit(*q) && *q != '.' && *q != 'e' && *q != 'E'));
    if (plain && v <= max) {
      out = v;
      p_ = q;
      return true;
    }
    return read_unsigned_full(out, max, word);
  }
  bool read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view word);
  bool read_real(double& out);
  // The next value is known to start with 'n'.
  bool read_null() {
    if (end_ - p_ >= 4 && std::memcmp(p_, "null", 4) == 0) {
      p_ += 4;
      return true;
    }
    return scan_literal("null");
  }

  // Containers. begin_* fails with "invalid type: {found}, expected {expected}" when the next
  // value is of another type. next_* return 1 when an element or member follows, 0 at the
  // end (the bracket consumed), -1 on a fault; `first` is true for the first call.
  bool begin_array(std::string_view expected) {
    if (peek() != '[') return fail_found(expected);
    return enter();
  }
  int next_element(bool first) {
    if (p_ < end_) {
      if (*p_ == ']') {
        ++p_;
        ++budget_;
        return 0;
      }
      if (first && !is_space(*p_)) return 1;
      if (*p_ == ',' && end_ - p_ > 1 && !is_space(p_[1]) && p_[1] != ']') {
        ++p_;
        return 1;
      }
    }
    return next_element_full(first);
  }
  bool begin_object(std::string_view expected) {
    if (peek() != '{') return fail_found(expected);
    return enter();
  }
  // The key stays valid until the next scan; `expected` is a key without escapes that is
  // likely next, compared in place.
  int next_key(bool first, std::string_view& key, std::string_view expected = {}) {
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      ++budget_;
      return 0;
    }
    if (!expected.empty() && take_key(first, expected)) {
      key = expected;
      return 1;
    }
    return next_key_full(first, key, expected);
  }
  // Consumes `token` when the text goes on with exactly its bytes.
  template <std::size_t N>
  bool take_token(const std::array<char, N>& token) {
    if (static_cast<std::size_t>(end_ - p_) < N || !same_bytes(p_, token.data(), N)) return false;
    p_ += N;
    return true;
  }
  // Consumes the separator, `key` and its colon when they come next exactly (whitespace
  // aside); otherwise consumes nothing but whitespace and returns false.
  bool take_key(bool first, std::string_view key) {
    skip_ws();
    const char* q = p_;
    if (!first) {
      if (q == end_ || *q != ',') return false;
      ++q;
      while (q < end_ && is_space(*q)) ++q;
    }
    std::size_t n = key.size();
    if (static_cast<std::size_t>(end_ - q) <= n + 1 || q[0] != '"' || q[n + 1] != '"' ||
        !same_bytes(q + 1, key.data(), n))
      return false;
    q += n + 2;
    while (q < end_ && is_space(*q)) ++q;
    if (q == end_ || *q != ':') return false;
    p_ = q + 1;
    return true;
  }
  // Enters an array or object already peeked (for record shapes and generic values).
  bool enter() {
    if (--budget_ == 0) return fail_here("recursion limit exceeded");
    ++p_;
    return true;
  }

  // A place in the text to come back to, with the nesting budget it had there.
  struct Mark {
    const char* at;
    int budget;
  };
  Mark mark() const { return {p_, budget_}; }
  void rewind(Mark m) {
    p_ = m.at;
    budget_ = m.budget;
  }

  // After the last field of an array shape: the array must end here.
  bool end_record_array(std::size_t fields);

  // Skips one well-formed value of any depth without counting its nesting.
  bool skip_value();

  // Scans a string or number token whose first character is current.
  bool scan_string(std::string_view& out);
  bool scan_number(Number& out);
  bool scan_literal(std::string_view word);

  // Fails with "invalid type: {found}, expected {expected}", describing the next value.
  [[gnu::cold, gnu::noinline]] bool fail_found(std::string_view expected);
  // Faults at the current character, at the last consumed one, or at the end of the text.
  [[gnu::cold, gnu::noinline]] bool fail_here(std::string_view message);
  [[gnu::cold, gnu::noinline]] bool fail_back(std::string_view message);
  [[gnu::cold, gnu::noinline]] bool fail_eof(std::string_view message);

  // Only whitespace may follow the value.
  bool finish();

  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  void skip_ws() {
    while (p_ < end_ && is_space(*p_)) ++p_;
  }

  // The first byte from `p` on that needs attention inside a string: a quote, a backslash, a
  // control character or a byte beyond ASCII (or the end of the text).
  const char* skip_plain(const char* p) const {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end_ - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // A signed compare puts the bytes beyond ASCII below the space too.
      __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                       _mm_cmplt_epi8(v, space));
      int mask = _mm_movemask_epi8(special);
      if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
      p += 16;
    }
#endif
    while (p < end_) {
      auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++p;
    }
    return p;
  }

  // The value of eight ASCII digits at `p`, computed in one word; false when any is no digit.
  static bool eight_digits(const char* p, std::uint64_t& value) {
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL, zeros = 0x3030303030303030ULL;
    if constexpr (std::endian::native != std::endian::little) return false;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if ((w & high) != zeros || ((w + 0x0606060606060606ULL) & high) != zeros) return false;
    w -= zeros;
    w = w * 10 + (w >> 8);  // pairs of digits
    value = ((w & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
             ((w >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >>
            32;
    return true;
  }

  // Equality of two short byte ranges, compared in overlapping words.
  static bool same_bytes(const char* a, const char* b, std::size_t n) {
    auto word8 = [](const char* p) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    };
    auto word4 = [](const char* p) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      return w;
    };
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (word8(a + i) != word8(b + i)) return false;
      return word8(a + n - 8) == word8(b + n - 8);
    }
    if (n >= 4) return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  bool read_text_full(std::string& out);
  bool read_bool_full(bool& out);
  bool read_unsigned_full(std::uint64_t& out, std::uint64_t max, std::string_view word);
  int next_element_full(bool first);
  int next_key_full(bool first, std::string_view& key, std::string_view expected);
  [[gnu::cold, gnu::noinline]] bool fail_at(std::string_view message, const char* at, bool at_end);
  bool scan_escape(std::string& out);
  bool read_hex(unsigned& out);
  bool describe_next(std::string& found);

  const char* begin_;
  const char* p_;
  const char* end_;
  bool value_mode_;
  int budget_ = kNestingBudget;
  std::string scratch_;
  JsonError error_;
};

std::string describe_number(const Number& n);

}  // namespace vl::json
