#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::platform {

// Why a credential-store operation failed. text() is what callers show.
struct CredentialError {
  enum class Kind {
    NotFound,         // the entry does not exist
    NoStorageAccess,  // the store cannot be reached at all (no session, no service)
    PlatformFailure,  // any other failure of the store
    BadEncoding,      // the stored secret is not UTF-8 text
    TooLong,          // a name or the secret is beyond the store's limits
  };

  Kind kind;
  std::string detail;  // the store's own error text, or the attribute name of TooLong
  std::size_t limit = 0;

  static CredentialError not_found() { return {Kind::NotFound, {}}; }
  static CredentialError no_access(std::string detail) {
    return {Kind::NoStorageAccess, std::move(detail)};
  }
  static CredentialError failure(std::string detail) {
    return {Kind::PlatformFailure, std::move(detail)};
  }
  // The entry is there but its collection is locked: it can be neither read nor deleted
  // until the user unlocks the keyring.
  static CredentialError locked() { return failure("the keyring is locked"); }
  static CredentialError bad_encoding() { return {Kind::BadEncoding, {}}; }
  static CredentialError too_long(std::string attribute, std::size_t limit) {
    return {Kind::TooLong, std::move(attribute), limit};
  }

  std::string text() const;
  friend bool operator==(const CredentialError&, const CredentialError&) = default;
};

// How diagnostic lines name the store.
inline constexpr std::string_view kCredentialStoreName = "Secret Service";

template <typename T>
using CredentialResult = Result<T, CredentialError>;

// Secrets kept by the desktop's credential store, addressed by a service name and an
// entry name. The limits are checked here, before any backend is asked:
//   entry name ("user_name"): at most 513 bytes of UTF-8;
//   "<entry>.<service>" ("target_name"): at most 32767 bytes;
//   secret ("password", on writes): valid UTF-8, at most 2560 bytes as UTF-16.
// A secret read back that is not UTF-8 text fails with BadEncoding.
// Secret values are never written to any diagnostic line.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Checks the names alone, without asking the backend.
  Status<CredentialError> open(std::string_view service, std::string_view entry) const;

  CredentialResult<std::string> read(std::string_view service, std::string_view entry);
  // Creates the entry or replaces its secret.
  Status<CredentialError> write(std::string_view service, std::string_view entry,
                                std::string_view secret);
  Status<CredentialError> remove(std::string_view service, std::string_view entry);

  static constexpr std::size_t kMaxUserName = 513;
  static constexpr std::size_t kMaxTargetName = 32767;
  static constexpr std::size_t kMaxSecretBytes = 2560;

 protected:
  // Backends see only names within the limits. read_secret answers the stored bytes.
  virtual CredentialResult<std::string> read_secret(const std::string& service,
                                                    const std::string& entry) = 0;
  virtual Status<CredentialError> write_secret(const std::string& service, const std::string& entry,
                                               std::string_view secret) = 0;
  virtual Status<CredentialError> remove_secret(const std::string& service,
                                                const std::string& entry) = 0;
};

// The store the process uses: the desktop's Secret Service unless a test installed another
// (see fake/store.h).
CredentialStore& credential_store();
void install_credential_store(CredentialStore* store);  // nullptr restores the real one

}  // namespace vl::platform
