#include "platform/env.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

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
  if (!v || !is_valid_utf8(v)) return std::nullopt;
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

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace vl::platform
