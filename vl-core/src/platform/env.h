#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl::platform {

// The process environment. A value that is not valid UTF-8 counts as unset.
class Env {
 public:
  virtual ~Env() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  virtual void set(std::string_view name, std::string_view value) = 0;
  virtual void unset(std::string_view name) = 0;
};

class SystemEnv final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  void set(std::string_view name, std::string_view value) override;
  void unset(std::string_view name) override;
};

// The environment the process uses: the real one unless a test installed another
// (see fake/env.h).
Env& env();
void install_env(Env* env);  // nullptr restores the real environment

}  // namespace vl::platform
