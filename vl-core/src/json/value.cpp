#include "json/value.h"

#include "json/text.h"

namespace vl::json {

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& object = as_object();
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> Value::as_int64() const {
  if (type() == Type::Signed) return as_signed();
  if (type() == Type::Unsigned && as_unsigned() <= std::uint64_t{INT64_MAX})
    return static_cast<std::int64_t>(as_unsigned());
  return std::nullopt;
}

void write_value(Writer& w, const Value& value) {
  switch (value.type()) {
    case Value::Type::Null:
      w.null();
      break;
    case Value::Type::Bool:
      w.boolean(value.as_bool());
      break;
    case Value::Type::Unsigned:
      w.integer(value.as_unsigned());
      break;
    case Value::Type::Signed:
      w.integer(value.as_signed());
      break;
    case Value::Type::Real:
      w.real(value.as_real());
      break;
    case Value::Type::String:
      w.string(value.as_string());
      break;
    case Value::Type::Array:
      w.begin_array();
      for (const auto& element : value.as_array()) {
        w.element();
        write_value(w, element);
      }
      w.end_array();
      break;
    case Value::Type::Object:
      w.begin_object();
      for (const auto& [key, member] : value.as_object()) {
        w.key(key);
        write_value(w, member);
      }
      w.end_object();
      break;
  }
}

bool scan_value(Scanner& s, Value& out) {
  switch (s.peek()) {
    case -1:
      return s.fail_eof("EOF while parsing a value");
    case 'n':
      out = nullptr;
      return s.scan_literal("null");
    case 't':
      out = true;
      return s.scan_literal("true");
    case 'f':
      out = false;
      return s.scan_literal("false");
    case '"': {
      std::string_view text;
      if (!s.scan_string(text)) return false;
      out = text;
      return true;
    }
    case '[': {
      if (!s.enter()) return false;
      Value::Array array;
      for (bool first = true;; first = false) {
        int more = s.next_element(first);
        if (more < 0) return false;
        if (more == 0) break;
        if (!scan_value(s, array.emplace_back())) return false;
      }
      out = std::move(array);
      return true;
    }
    case '{': {
      if (!s.enter()) return false;
      Value::Object object;
      std::string_view key;
      for (bool first = true;; first = false) {
        int more = s.next_key(first, key);
        if (more < 0) return false;
        if (more == 0) break;
        Value& slot = object[std::string(key)];
        slot = Value();
        if (!scan_value(s, slot)) return false;
      }
      out = std::move(object);
      return true;
    }
    default: {
      int c = s.peek();
      if (c != '-' && (c < '0' || c > '9')) return s.fail_here("expected value");
      Number n;
      if (!s.scan_number(n)) return false;
      switch (n.kind) {
        case Number::Unsigned:
          out = n.u;
          break;
        case Number::Signed:
          out = n.i;
          break;
        case Number::Real:
          out = n.d;
          break;
      }
      return true;
    }
  }
}

Result<Value, JsonError> parse(std::string_view text) {
  Scanner s(text);
  Result<Value, JsonError> result{Value{}};
  if (!scan_value(s, *result) || !s.finish()) return Err{s.take_error()};
  return result;
}

std::string dump(const Value& value) {
  std::string out;
  Writer w(out, false);
  write_value(w, value);
  return out;
}

std::string dump_pretty(const Value& value) {
  std::string out;
  Writer w(out, true);
  write_value(w, value);
  return out;
}

}  // namespace vl::json
