#include "platform/credentials/fake/store.h"

namespace vl::platform {

FakeCredentialStore::FakeCredentialStore() { install_credential_store(this); }

FakeCredentialStore::~FakeCredentialStore() { install_credential_store(nullptr); }

void FakeCredentialStore::fail(Operation op, CredentialError error) {
  std::lock_guard lock(mu_);
  failures_.insert_or_assign(op, std::move(error));
}

void FakeCredentialStore::clear_failures() {
  std::lock_guard lock(mu_);
  failures_.clear();
}

void FakeCredentialStore::put_raw(const std::string& service, const std::string& entry,
                                  std::string bytes) {
  std::lock_guard lock(mu_);
  secrets_[{service, entry}] = std::move(bytes);
}

std::optional<std::string> FakeCredentialStore::stored(const std::string& service,
                                                       const std::string& entry) const {
  std::lock_guard lock(mu_);
  auto it = secrets_.find({service, entry});
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

std::size_t FakeCredentialStore::size() const {
  std::lock_guard lock(mu_);
  return secrets_.size();
}

std::optional<CredentialError> FakeCredentialStore::failure(Operation op) const {
  auto it = failures_.find(op);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

CredentialResult<std::string> FakeCredentialStore::read_secret(const std::string& service,
                                                               const std::string& entry) {
  std::lock_guard lock(mu_);
  if (auto f = failure(Operation::Read)) return Err{*f};
  auto it = secrets_.find({service, entry});
  if (it == secrets_.end()) return Err{CredentialError::not_found()};
  return it->second;
}

Status<CredentialError> FakeCredentialStore::write_secret(const std::string& service,
                                                          const std::string& entry,
                                                          std::string_view secret) {
  std::lock_guard lock(mu_);
  if (auto f = failure(Operation::Write)) return Err{*f};
  secrets_[{service, entry}] = std::string(secret);
  return ok_unit;
}

Status<CredentialError> FakeCredentialStore::remove_secret(const std::string& service,
                                                           const std::string& entry) {
  std::lock_guard lock(mu_);
  if (auto f = failure(Operation::Remove)) return Err{*f};
  if (secrets_.erase({service, entry}) == 0) return Err{CredentialError::not_found()};
  return ok_unit;
}

}  // namespace vl::platform
