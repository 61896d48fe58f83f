#include "platform/credentials/store.h"

#include <fmt/format.h>

#include <atomic>
#include <optional>

#include "platform/credentials/linux/secret_service_store.h"

namespace vl::platform {

namespace {

// Number of UTF-16 code units of UTF-8 text, or nothing when the text is not UTF-8.
std::optional<std::size_t> utf16_units(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) {
      len = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

std::atomic<CredentialStore*> installed_store{nullptr};

}  // namespace

std::string CredentialError::text() const {
  switch (kind) {
    case Kind::NotFound:
      return "No matching entry found in secure storage";
    case Kind::NoStorageAccess:
      return fmt::format("Couldn't access platform secure storage: {}", detail);
    case Kind::PlatformFailure:
      return fmt::format("Platform secure storage failure: {}", detail);
    case Kind::BadEncoding:
      return "Password cannot be UTF-8 encoded";
    case Kind::TooLong:
      return fmt::format("Attribute '{}' is longer than platform limit of {} chars", detail, limit);
  }
  return "Platform secure storage failure: unknown error";
}

Status<CredentialError> CredentialStore::open(std::string_view service,
                                              std::string_view entry) const {
  if (entry.size() > kMaxUserName) return Err{CredentialError::too_long("user_name", kMaxUserName)};
  if (entry.size() + 1 + service.size() > kMaxTargetName)
    return Err{CredentialError::too_long("target_name", kMaxTargetName)};
  return ok_unit;
}

CredentialResult<std::string> CredentialStore::read(std::string_view service,
                                                    std::string_view entry) {
  if (auto named = open(service, entry); !named) return Err{named.error()};
  auto secret = read_secret(std::string(service), std::string(entry));
  if (secret && !utf16_units(*secret)) return Err{CredentialError::bad_encoding()};
  return secret;
}

Status<CredentialError> CredentialStore::write(std::string_view service, std::string_view entry,
                                               std::string_view secret) {
  if (auto named = open(service, entry); !named) return named;
  auto units = utf16_units(secret);
  if (!units) return Err{CredentialError::bad_encoding()};
  if (*units * 2 > kMaxSecretBytes)
    return Err{CredentialError::too_long("password", kMaxSecretBytes)};
  return write_secret(std::string(service), std::string(entry), secret);
}

Status<CredentialError> CredentialStore::remove(std::string_view service, std::string_view entry) {
  if (auto named = open(service, entry); !named) return named;
  return remove_secret(std::string(service), std::string(entry));
}

CredentialStore& credential_store() {
  if (CredentialStore* s = installed_store.load(std::memory_order_acquire)) return *s;
  static SecretServiceStore system_store;
  return system_store;
}

void install_credential_store(CredentialStore* store) {
  installed_store.store(store, std::memory_order_release);
}

}  // namespace vl::platform
