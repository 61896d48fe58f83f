#include "platform/env.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/utf8.h"

namespace vl::platform {

namespace {
// setenv/getenv race in glibc; every access from this process goes through here.
std::mutex env_mutex;
SystemEnv system_env_instance;
std::atomic<Env*> installed_env{nullptr};
}  // namespace

std::optional<std::string> SystemEnv::get(std::string_view name) const {
  std::lock_guard lock(env_mutex);
  const char* v = std::getenv(std::string(name).c_str());
  if (!v || !base::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

void SystemEnv::set(std::string_view name, std::string_view value) {
  std::lock_guard lock(env_mutex);
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void SystemEnv::unset(std::string_view name) {
  std::lock_guard lock(env_mutex);
  ::unsetenv(std::string(name).c_str());
}

Env& env() {
  Env* e = installed_env.load(std::memory_order_acquire);
  return e ? *e : system_env_instance;
}

void install_env(Env* e) { installed_env.store(e, std::memory_order_release); }

}  // namespace vl::platform
