#include "updater/minisign.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cstring>
#include <vector>

namespace vl::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

Status<> ensure_sodium() {
  if (sodium_init() < 0) return Err{std::string("the cryptography library failed to start")};
  return ok_unit;
}

// The lines of a small text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (auto started = ensure_sodium(); !started) return Err{started.error()};
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Err{std::string("invalid base64")};
  }
  out.resize(length);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
  std::vector<std::string_view> lines = lines_of(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    return Err{std::string("invalid pubkey: not a minisign public-key file")};
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 32)
    return Err{std::string("invalid pubkey: the key line is not a minisign key")};
  if (raw->compare(0, 2, "Ed") != 0)
    return Err{std::string("invalid pubkey: unsupported signature algorithm")};
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<PublicKey> parse_public_key_base64(std::string_view base64_text) {
  auto text = decode_base64(base64_text);
  if (!text) return Err{std::string("invalid pubkey: not base64")};
  return parse_public_key(*text);
}

Result<std::string> verify(const PublicKey& key, std::string_view signature_file,
                           std::span<const std::uint8_t> data) {
  if (auto started = ensure_sodium(); !started) return Err{started.error()};
  std::vector<std::string_view> lines = lines_of(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return Err{std::string("invalid signature: not a minisign signature file")};
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + kSignatureBytes)
    return Err{std::string("invalid signature: the signature line is malformed")};
  const bool prehashed = raw->compare(0, 2, "ED") == 0;
  if (!prehashed && raw->compare(0, 2, "Ed") != 0)
    return Err{std::string("invalid signature: unsupported signature algorithm")};
  if (std::memcmp(raw->data() + 2, key.key_id.data(), 8) != 0)
    return Err{std::string("invalid signature: signed with another key (key id mismatch)")};
  const auto* signature = reinterpret_cast<const unsigned char*>(raw->data() + 10);

  int checked = -1;
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
  }
  if (checked != 0)
    return Err{std::string("invalid signature: the signature does not match the file")};

  const std::string_view trusted = lines[2].substr(kTrusted.size());
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != kSignatureBytes)
    return Err{std::string("invalid signature: the comment signature is malformed")};
  std::string signed_comment(reinterpret_cast<const char*>(signature), kSignatureBytes);
  signed_comment.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return Err{std::string("invalid signature: the trusted comment does not match")};
  }
  return std::string(trusted);
}

}  // namespace vl::updater
