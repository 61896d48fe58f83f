#pragma once

#include <map>
#include <mutex>

#include "platform/env.h"

namespace vl::platform {

// An in-memory environment, empty unless seeded. While it lives it is the process's
// environment; the one before it comes back when it goes.
class FakeEnv final : public Env {
 public:
  explicit FakeEnv(std::map<std::string, std::string, std::less<>> vars = {});
  ~FakeEnv() override;
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;

  std::optional<std::string> get(std::string_view name) const override;
  void set(std::string_view name, std::string_view value) override;
  void unset(std::string_view name) override;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string, std::less<>> vars_;
  Env* previous_;
};

}  // namespace vl::platform
