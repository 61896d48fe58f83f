#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/error.h"

namespace vl::json {

// A parsed JSON value. Numbers are held as an unsigned integer (0 and up), a signed integer
// (negative only) or a real; objects keep one member per key in ascending byte order.
class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;
  enum class Type { Null, Bool, Unsigned, Signed, Real, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(v) {}
  // Negative integers are held signed, the others unsigned.
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) Value(I v) : v_(integer(v)) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Array v) : v_(std::move(v)) {}
  Value(Object v) : v_(std::move(v)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_null() const { return type() == Type::Null; }
  bool is_object() const { return type() == Type::Object; }
  bool is_array() const { return type() == Type::Array; }

  // Typed access; the caller checks type() first.
  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(v_); }
  double as_real() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // The member of an object under `key`, or nullptr (also when this is no object).
  const Value* find(std::string_view key) const;

  // The value when it was written as an integer (no fraction, no exponent) that fits a
  // signed 64-bit integer; nothing otherwise.
  std::optional<std::int64_t> as_int64() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                               std::string, Array, Object>;

  template <std::integral I>
  static Storage integer(I v) {
    if constexpr (std::is_signed_v<I>) {
      if (v < 0) return static_cast<std::int64_t>(v);
    }
    return static_cast<std::uint64_t>(v);
  }

  Storage v_;
};

// Parses one JSON text; a key given twice keeps the later value.
Result<Value, JsonError> parse(std::string_view text);

// Compact and indented JSON text of a value.
std::string dump(const Value& value);
std::string dump_pretty(const Value& value);

class Writer;
class Scanner;
void write_value(Writer& w, const Value& value);
bool scan_value(Scanner& s, Value& out);

}  // namespace vl::json
