#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"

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

  // Scalars by kind. The `word` names the kind in error texts.
  bool read_text(std::string& out);
  bool read_bool(bool& out);
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view word);
  bool read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view word);
  bool read_real(double& out);
  bool read_null();  // the next value is known to start with 'n'

  // Containers. begin_* fails with "invalid type: {found}, expected {expected}" when the next
  // value is of another type. next_* return 1 when an element or member follows, 0 at the
  // end (the bracket consumed), -1 on a fault; `first` is true for the first call.
  bool begin_array(std::string_view expected);
  int next_element(bool first);
  bool begin_object(std::string_view expected);
  // The key stays valid until the next scan; `expected` is a key without escapes that is
  // likely next, compared in place.
  int next_key(bool first, std::string_view& key, std::string_view expected = {});
  // Enters an array or object already peeked (for record shapes and generic values).
  bool enter();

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

 private:
  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  void skip_plain();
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
