#pragma once

// Ed25519 signatures in the minisign file format.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A public-key file's text: an "untrusted comment:" line, then the base64 of "Ed", the key id
// and the key.
Result<PublicKey> parse_public_key(std::string_view file_text);

// The same text given as base64 (how the program's settings carry it).
Result<PublicKey> parse_public_key_base64(std::string_view base64_text);

// Checks a signature file's text against the signed bytes: the key id must be the key's, the
// signature (over the BLAKE2b-512 hash of the bytes for "ED", over the bytes themselves for
// the legacy "Ed") must hold, and so must the global signature over the signature and the
// trusted comment. Answers the trusted comment.
Result<std::string> verify(const PublicKey& key, std::string_view signature_file,
                           std::span<const std::uint8_t> data);

// Standard base64 with padding; fails on anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace vl::updater
