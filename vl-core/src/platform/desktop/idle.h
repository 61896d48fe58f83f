#pragma once

#include <cstdint>
#include <optional>

namespace vl::platform::desktop {

// How long the user has not touched keyboard or mouse.
class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Milliseconds since the last keyboard or mouse input; nothing when it cannot be asked.
  virtual std::optional<std::uint64_t> idle_milliseconds() = 0;
};

// The source the process uses: the X server's unless a test installed another
// (see fake/idle.h).
IdleSource& idle_source();
void install_idle_source(IdleSource* source);  // nullptr restores the X server's

// Whole seconds since the last input, truncated; 0 when the source cannot answer.
std::uint64_t system_idle_seconds();

}  // namespace vl::platform::desktop
