#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl::testing {

// Base64url of the bytes, without padding.
std::string base64url(std::string_view bytes);

// "<header>.<payload>.<signature>" with the payload's JSON text encoded as the server does
// (Base64url without padding); the header and signature are fixed and never checked.
std::string make_jwt(std::string_view payload_json);

// A token whose payload is {"exp":exp,"email":email}.
std::string jwt_expiring_at(std::int64_t exp, std::string_view email = "ana@example.com");

}  // namespace vl::testing
