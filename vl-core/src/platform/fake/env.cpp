#include "platform/fake/env.h"

#include "base/utf8.h"

namespace vl::platform {

FakeEnv::FakeEnv(std::map<std::string, std::string, std::less<>> vars)
    : vars_(std::move(vars)), previous_(&env()) {
  install_env(this);
}

FakeEnv::~FakeEnv() {
  if (&env() == this) install_env(previous_);
}

std::optional<std::string> FakeEnv::get(std::string_view name) const {
  std::lock_guard lock(mu_);
  auto it = vars_.find(name);
  if (it == vars_.end() || !base::is_valid_utf8(it->second)) return std::nullopt;
  return it->second;
}

void FakeEnv::set(std::string_view name, std::string_view value) {
  std::lock_guard lock(mu_);
  vars_.insert_or_assign(std::string(name), std::string(value));
}

void FakeEnv::unset(std::string_view name) {
  std::lock_guard lock(mu_);
  if (auto it = vars_.find(name); it != vars_.end()) vars_.erase(it);
}

}  // namespace vl::platform
