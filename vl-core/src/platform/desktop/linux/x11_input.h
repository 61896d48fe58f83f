#pragma once

#include <memory>

#include "platform/desktop/input.h"

namespace vl::platform::desktop {

// Raw keyboard and mouse events of the X input extension (2.1 or later), on a connection
// of its own. Raw events carry no key repeats, so a held key's repeats are generated here
// from the server's own repeat settings (delay, rate, which keys repeat).
class X11InputSource final : public InputSource {
 public:
  X11InputSource();
  ~X11InputSource() override;

  Status<> install(Sink sink) override;
  void run() override;
  void stop() override;
  void uninstall() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::platform::desktop
