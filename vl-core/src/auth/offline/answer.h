#pragma once

// Reading the members of the service's login and refresh answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/offline/token_store.h"
#include "base/result.h"
#include "json/value.h"

namespace vl::auth::offline {

// The member when it is a JSON string; none for a missing object or member, or another type.
std::optional<std::string> string_member(const json::Value* object, std::string_view key);
// The member when it is an integer that fits a signed 64-bit value.
std::optional<std::int64_t> int_member(const json::Value* object, std::string_view key);
// The member when it is a JSON boolean.
std::optional<bool> bool_member(const json::Value* object, std::string_view key);

// The token pair and its expiries, checked in this order: "accessToken", "refreshToken"
// ("Missing accessToken in {where}", ...), "tokenExpiry"."accessToken" and
// "tokenExpiry"."refreshToken" ("Missing accessToken expiry", ...).
Result<OfflineTokens> read_answer_tokens(const json::Value& answer, std::string_view where);

}  // namespace vl::auth::offline
