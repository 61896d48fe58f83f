#include "auth/offline/answer.h"

#include <fmt/format.h>

#include <utility>

namespace vl::auth::offline {

std::optional<std::string> string_member(const json::Value* object, std::string_view key) {
  const json::Value* v = object ? object->find(key) : nullptr;
  if (!v || v->type() != json::Value::Type::String) return std::nullopt;
  return v->as_string();
}

std::optional<std::int64_t> int_member(const json::Value* object, std::string_view key) {
  const json::Value* v = object ? object->find(key) : nullptr;
  return v ? v->as_int64() : std::nullopt;
}

std::optional<bool> bool_member(const json::Value* object, std::string_view key) {
  const json::Value* v = object ? object->find(key) : nullptr;
  if (!v || v->type() != json::Value::Type::Bool) return std::nullopt;
  return v->as_bool();
}

Result<OfflineTokens> read_answer_tokens(const json::Value& answer, std::string_view where) {
  OfflineTokens tokens;
  auto access = string_member(&answer, "accessToken");
  if (!access) return Err{fmt::format("Missing accessToken in {}", where)};
  tokens.access_token = std::move(*access);
  auto refresh = string_member(&answer, "refreshToken");
  if (!refresh) return Err{fmt::format("Missing refreshToken in {}", where)};
  tokens.refresh_token = std::move(*refresh);
  const json::Value* expiry = answer.find("tokenExpiry");
  auto access_expiry = int_member(expiry, "accessToken");
  if (!access_expiry) return Err{std::string("Missing accessToken expiry")};
  tokens.access_token_expiry = *access_expiry;
  auto refresh_expiry = int_member(expiry, "refreshToken");
  if (!refresh_expiry) return Err{std::string("Missing refreshToken expiry")};
  tokens.refresh_token_expiry = *refresh_expiry;
  return tokens;
}

}  // namespace vl::auth::offline
