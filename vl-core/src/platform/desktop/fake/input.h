#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop/input.h"

namespace vl::platform::desktop {

// Input events sent by the test. While it lives it is the process's input source.
class FakeInputSource final : public InputSource {
 public:
  FakeInputSource();
  ~FakeInputSource() override;
  FakeInputSource(const FakeInputSource&) = delete;
  FakeInputSource& operator=(const FakeInputSource&) = delete;

  Status<> install(Sink sink) override;
  void run() override;
  void stop() override;
  void uninstall() override;

  // What the next install answers (ok unless set).
  void fail_install(std::string error);
  // Hands the event to the installed sink on the calling thread; false when none is
  // installed.
  bool send(InputEvent event);
  int install_count() const;
  bool installed() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::string> install_error_;
  Sink sink_;
  bool stopping_ = false;
  int installs_ = 0;
};

}  // namespace vl::platform::desktop
