#include "testing/jwt.h"

#include <string>

namespace vl::testing {

std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 0x3f]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 0x3f]);
  return out;
}

std::string make_jwt(std::string_view payload_json) {
  return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payload_json) +
         ".c2lnbmF0dXJl";
}

std::string jwt_expiring_at(std::int64_t exp, std::string_view email) {
  return make_jwt(R"({"exp":)" + std::to_string(exp) + R"(,"email":")" + std::string(email) +
                  R"("})");
}

}  // namespace vl::testing
