#include "platform/credentials/store.h"

#include <fmt/format.h>

#include <atomic>

#include "base/utf8.h"
#include "platform/credentials/linux/secret_service_store.h"

namespace vl::platform {

namespace {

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
  if (secret && !base::is_valid_utf8(*secret)) return Err{CredentialError::bad_encoding()};
  return secret;
}

Status<CredentialError> CredentialStore::write(std::string_view service, std::string_view entry,
                                               std::string_view secret) {
  if (auto named = open(service, entry); !named) return named;
  auto units = base::utf16_length(secret);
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
