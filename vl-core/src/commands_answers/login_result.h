#pragma once

// The answer of the login, auth-status and token-refresh commands.
//
// It carries the access and refresh tokens: never format one into a diagnostic line.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"
#include "state/user.h"

namespace vl::commands_answers {

struct LoginResult {
  bool success = true;
  std::string mode;  // "online" or "offline"
  state::UserInfo user;
  std::string access_token;
  // Always none: the refresh token stays in the credential store (the page never needs it),
  // and the answer writes null in its place.
  std::optional<std::string> refresh_token;
  std::int64_t expires_in = 0;
  std::optional<std::string> message;
  std::optional<std::int64_t> today_total_seconds;

  friend bool operator==(const LoginResult&, const LoginResult&) = default;
};

constexpr auto json_fields(json::Tag<LoginResult>) {
  using R = LoginResult;
  using json::field;
  return json::record("LoginResult", field("success", &R::success), field("mode", &R::mode),
                      field("user", &R::user), field("access_token", &R::access_token),
                      field("refresh_token", &R::refresh_token),
                      field("expires_in", &R::expires_in), field("message", &R::message),
                      field("today_total_seconds", &R::today_total_seconds));
}

std::string serialize_login_result(const LoginResult& result);

}  // namespace vl::commands_answers
