#pragma once

#include <mutex>

#include "platform/desktop/idle.h"

namespace vl::platform::desktop {

// An idle time set by the test. While it lives it is the process's idle source.
class FakeIdleSource final : public IdleSource {
 public:
  explicit FakeIdleSource(std::optional<std::uint64_t> idle_ms = 0);
  ~FakeIdleSource() override;
  FakeIdleSource(const FakeIdleSource&) = delete;
  FakeIdleSource& operator=(const FakeIdleSource&) = delete;

  std::optional<std::uint64_t> idle_milliseconds() override;
  // Nothing makes the source fail as a broken query would.
  void set(std::optional<std::uint64_t> idle_ms);

 private:
  std::mutex mu_;
  std::optional<std::uint64_t> idle_ms_;
};

}  // namespace vl::platform::desktop
