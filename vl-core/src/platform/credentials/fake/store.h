#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credentials/store.h"

namespace vl::platform {

// An in-memory credential store that can be told to fail. While it lives it is the
// process's store.
class FakeCredentialStore final : public CredentialStore {
 public:
  enum class Operation { Read, Write, Remove };

  FakeCredentialStore();
  ~FakeCredentialStore() override;
  FakeCredentialStore(const FakeCredentialStore&) = delete;
  FakeCredentialStore& operator=(const FakeCredentialStore&) = delete;

  // Every later call of that operation fails with the error, until cleared.
  void fail(Operation op, CredentialError error);
  void clear_failures();

  // Stores bytes as they are, bypassing every check (a secret another program wrote).
  void put_raw(const std::string& service, const std::string& entry, std::string bytes);
  std::optional<std::string> stored(const std::string& service, const std::string& entry) const;
  std::size_t size() const;

 protected:
  CredentialResult<std::string> read_secret(const std::string& service,
                                            const std::string& entry) override;
  Status<CredentialError> write_secret(const std::string& service, const std::string& entry,
                                       std::string_view secret) override;
  Status<CredentialError> remove_secret(const std::string& service,
                                        const std::string& entry) override;

 private:
  std::optional<CredentialError> failure(Operation op) const;

  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
  std::map<Operation, CredentialError> failures_;
};

}  // namespace vl::platform
