#pragma once

// The bearer token of the activity and media uploads, and what the client reads from a
// token's payload. No signature is checked: the server does that.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::sync {

// Where the access token is looked for in the credential store, in this order.
inline constexpr std::string_view kDesktopTokenService = "Vantrell-Desktop";
inline constexpr std::string_view kLegacyTokenService = "Vantrell";
inline constexpr std::string_view kAccessTokenEntry = "access_token";
// And last in the environment.
inline constexpr std::string_view kAccessTokenVariable = "ACCESS_TOKEN";

inline constexpr std::string_view kNoAccessToken =
    "Valid JWT access token not found. Please log in again.";

// The first usable token of: the desktop entry and the legacy entry (each only while its
// "exp" lies after now), then ACCESS_TOKEN (shape checked only). Prints which one it took.
Result<std::string> get_access_token();

// The legacy entry, whatever it holds; "Access token not found in legacy storage" when it
// cannot be read.
Result<std::string> get_legacy_sync_token();

// The payload's integer "exp" lies after now. Every defect of the token gives false.
bool is_jwt_unexpired(std::string_view token);

// The payload's "email" claim when it is a JSON string; otherwise the first defect met.
Result<std::string> jwt_payload_email(std::string_view token);

// The middle part of a text that splits at "." into exactly three parts (empty ones too).
std::optional<std::string_view> jwt_payload_part(std::string_view token);
inline bool has_jwt_shape(std::string_view token) { return jwt_payload_part(token).has_value(); }

// Strict Base64url (RFC 4648, "-" and "_"): padding and unused trailing bits must be
// canonical. Padded: "=" is appended up to a multiple of four characters first. Unpadded:
// a "=" anywhere fails. The error describes the fault.
enum class Base64Padding { Padded, Unpadded };
Result<std::string> decode_base64url(std::string_view text, Base64Padding padding);

// The payload's "exp" when the payload decodes, is UTF-8 JSON and holds "exp" as an integer
// that fits a signed 64-bit value.
std::optional<std::int64_t> jwt_expiry(std::string_view token, Base64Padding padding);

// Now in whole Unix seconds (UTC), as the token checks see it.
std::int64_t token_clock_now();

}  // namespace vl::sync
