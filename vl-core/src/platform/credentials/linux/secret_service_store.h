#pragma once

#include "platform/credentials/store.h"

namespace vl::platform {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet), in its default
// collection, one item per service and entry. Reads and deletes of an item in a locked
// collection fail with CredentialError::locked() without asking the user; a write lets the
// Secret Service ask the user to unlock, and fails with locked() when that is refused.
class SecretServiceStore final : public CredentialStore {
 protected:
  CredentialResult<std::string> read_secret(const std::string& service,
                                            const std::string& entry) override;
  Status<CredentialError> write_secret(const std::string& service, const std::string& entry,
                                       std::string_view secret) override;
  Status<CredentialError> remove_secret(const std::string& service,
                                        const std::string& entry) override;
};

}  // namespace vl::platform
