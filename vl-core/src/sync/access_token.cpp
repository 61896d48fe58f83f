#include "sync/access_token.h"

#include <fmt/format.h>
#include <sodium.h>

#include "json/utf8.h"
#include "json/value.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/credentials/store.h"
#include "platform/env.h"

namespace vl::sync {

namespace {

bool is_base64url_symbol(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// What is wrong with a text the strict decoder refused.
std::string describe_base64url_fault(std::string_view text, Base64Padding padding) {
  std::size_t symbols = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (is_base64url_symbol(c)) continue;
    if (c == '=' && padding == Base64Padding::Padded &&
        text.find_first_not_of('=', i) == std::string_view::npos) {
      symbols = i;
      break;
    }
    if (c >= 0x20 && c < 0x7f)
      return fmt::format("invalid character '{}' at offset {}", text[i], i);
    return fmt::format("invalid byte 0x{:02x} at offset {}", c, i);
  }
  if (symbols % 4 == 1) return fmt::format("invalid length {}", symbols);
  if (padding == Base64Padding::Padded && (text.size() - symbols) != (4 - symbols % 4) % 4)
    return "invalid padding";
  return "invalid trailing bits";
}

// Why a token's payload could not be read, each stage with its own text.
struct PayloadFault {
  enum class Stage { Shape, Decode, Utf8, Json } stage;
  std::string text;
};

// The token's payload, decoded and parsed as UTF-8 JSON, into `payload`.
std::optional<PayloadFault> read_payload(std::string_view token, Base64Padding padding,
                                         json::Value& payload) {
  auto part = jwt_payload_part(token);
  if (!part) return PayloadFault{PayloadFault::Stage::Shape, "Invalid token format"};
  auto bytes = decode_base64url(*part, padding);
  if (!bytes) return PayloadFault{PayloadFault::Stage::Decode, bytes.error()};
  json::Utf8Fault fault;
  if (!json::check_utf8(*bytes, fault))
    return PayloadFault{PayloadFault::Stage::Utf8, json::describe(fault)};
  auto value = json::parse(*bytes);
  if (!value) return PayloadFault{PayloadFault::Stage::Json, value.error().text()};
  payload = std::move(*value);
  return std::nullopt;
}

}  // namespace

std::int64_t token_clock_now() { return platform::clock().now().seconds; }

std::optional<std::string_view> jwt_payload_part(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  return token.substr(first + 1, second - first - 1);
}

Result<std::string> decode_base64url(std::string_view text, Base64Padding padding) {
  std::string input(text);
  int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  if (padding == Base64Padding::Padded) {
    input.append((4 - input.size() % 4) % 4, '=');
    variant = sodium_base64_VARIANT_URLSAFE;
  }
  // libsodium 1.0.18 reads every byte from 0x80 up as "_"; such bytes are refused here.
  for (char c : input)
    if (static_cast<unsigned char>(c) >= 0x80) return Err{describe_base64url_fault(input, padding)};
  std::string out(input.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), input.data(),
                        input.size(), nullptr, &length, nullptr, variant) != 0)
    return Err{describe_base64url_fault(input, padding)};
  out.resize(length);
  return out;
}

std::optional<std::int64_t> jwt_expiry(std::string_view token, Base64Padding padding) {
  json::Value payload;
  if (read_payload(token, padding, payload)) return std::nullopt;
  const json::Value* exp = payload.find("exp");
  return exp ? exp->as_int64() : std::nullopt;
}

bool is_jwt_unexpired(std::string_view token) {
  auto exp = jwt_expiry(token, Base64Padding::Padded);
  return exp && *exp > token_clock_now();
}

Result<std::string> jwt_payload_email(std::string_view token) {
  json::Value payload;
  if (auto fault = read_payload(token, Base64Padding::Padded, payload)) {
    switch (fault->stage) {
      case PayloadFault::Stage::Shape:
        return Err{fault->text};
      case PayloadFault::Stage::Decode:
        return Err{fmt::format("Failed to decode token: {}", fault->text)};
      case PayloadFault::Stage::Utf8:
        return Err{fmt::format("Failed to parse token payload: {}", fault->text)};
      case PayloadFault::Stage::Json:
        return Err{fmt::format("Failed to parse JSON: {}", fault->text)};
    }
  }
  const json::Value* email = payload.find("email");
  if (!email || email->type() != json::Value::Type::String) return Err{"Email not found in token"};
  return email->as_string();
}

Result<std::string> get_legacy_sync_token() {
  auto token = platform::credential_store().read(kLegacyTokenService, kAccessTokenEntry);
  if (!token) return Err{"Access token not found in legacy storage"};
  return std::move(token).value();
}

Result<std::string> get_access_token() {
  if (auto desktop = platform::credential_store().read(kDesktopTokenService, kAccessTokenEntry);
      desktop && has_jwt_shape(*desktop)) {
    if (is_jwt_unexpired(*desktop)) {
      console::outf("✅ Using token from offline auth storage ({})", platform::kCredentialStoreName);
      return std::move(desktop).value();
    }
    console::outf("⚠️ Token in {} is expired - frontend will refresh",
                  platform::kCredentialStoreName);
  }

  if (auto legacy = get_legacy_sync_token();
      legacy && has_jwt_shape(*legacy) && is_jwt_unexpired(*legacy)) {
    console::out("✅ Using token from legacy sync service storage");
    return std::move(legacy).value();
  }

  if (auto variable = platform::env().get(kAccessTokenVariable);
      variable && has_jwt_shape(*variable)) {
    console::out("✅ Using token from environment variable");
    return std::move(*variable);
  }

  console::out("⚠️ No valid access token found - frontend will handle refresh");
  return Err{std::string(kNoAccessToken)};
}

}  // namespace vl::sync
