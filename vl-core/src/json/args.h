#pragma once

// Reading the arguments of a command from the call's parsed JSON object.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/record.h"
#include "json/value.h"

namespace vl::json {

// The failure of one argument: "invalid args `{key}` for command `{command}`: {reason}".
inline std::string invalid_arg(std::string_view command, std::string_view key,
                               std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// A required argument. A missing key fails with the reason
// "command {} missing required key {}", a value that does not read with the reader's text.
template <typename T>
Result<T> arg(const Value& args, std::string_view command, std::string_view key) {
  const Value* v = args.find(key);
  if (!v)
    return Err{
        invalid_arg(command, key, fmt::format("command {} missing required key {}", command, key))};
  auto read = read_json_value<T>(*v);
  if (!read) return Err{invalid_arg(command, key, read.error().text())};
  return std::move(read).value();
}

// An optional argument: missing or null gives no value without running the reader.
template <typename T>
Result<std::optional<T>> optional_arg(const Value& args, std::string_view command,
                                      std::string_view key) {
  const Value* v = args.find(key);
  if (!v || v->is_null()) return std::optional<T>{};
  auto read = read_json_value<T>(*v);
  if (!read) return Err{invalid_arg(command, key, read.error().text())};
  return std::optional<T>(std::move(read).value());
}

}  // namespace vl::json
