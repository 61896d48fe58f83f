#pragma once

#include <memory>

#include "platform/desktop/idle.h"

namespace vl::platform::desktop {

// Idle time from the X server's screen-saver extension, on a connection of its own.
class X11IdleSource final : public IdleSource {
 public:
  X11IdleSource();
  ~X11IdleSource() override;
  std::optional<std::uint64_t> idle_milliseconds() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::platform::desktop
