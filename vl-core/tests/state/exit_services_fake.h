#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "cleanup/services.h"
#include "platform/console.h"

namespace vl::cleanup {

// Records which services the clean-up called, in order, and installs itself while alive.
// With echo set, each call is also written as a line to standard error.
class RecordingExitServices final : public ExitServices {
 public:
  explicit RecordingExitServices(bool echo = false) : echo_(echo) { install_exit_services(this); }
  ~RecordingExitServices() override { install_exit_services(nullptr); }

  void stop_screen_recording() override { note("stop_screen_recording"); }
  void end_session_safely() override { note("end_session_safely"); }
  void cleanup_save_time_tracking() override { note("cleanup_save_time_tracking"); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void note(const char* name) {
    if (echo_) console::err(name);
    std::lock_guard lock(mu_);
    calls_.push_back(name);
  }

  bool echo_;
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

}  // namespace vl::cleanup
