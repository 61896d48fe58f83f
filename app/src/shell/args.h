#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace vl::shell {

// The arguments of a service command, one JSON object, read with the failure texts the page
// sees.
inline Result<const json::Value*> arg(const json::Value& args, std::string_view command,
                                      std::string_view key) {
  const json::Value* value = args.find(key);
  if (!value) return Err{fmt::format("invalid args for command {}: missing key {}", command, key)};
  return value;
}

inline Result<std::string> text_arg(const json::Value& args, std::string_view command,
                                    std::string_view key) {
  auto value = arg(args, command, key);
  if (!value) return Err{value.error()};
  if ((*value)->type() != json::Value::Type::String) {
    return Err{fmt::format("invalid args for command {}: {} is not a text", command, key)};
  }
  return (*value)->as_string();
}

inline Result<std::uint64_t> id_arg(const json::Value& args, std::string_view command,
                                    std::string_view key) {
  auto value = arg(args, command, key);
  if (!value) return Err{value.error()};
  auto number = (*value)->as_int64();
  if (!number || *number < 0) {
    return Err{fmt::format("invalid args for command {}: {} is not a resource id", command, key)};
  }
  return static_cast<std::uint64_t>(*number);
}

}  // namespace vl::shell
