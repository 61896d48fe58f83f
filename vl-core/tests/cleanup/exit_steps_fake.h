#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "cleanup/services.h"
#include "platform/console.h"

namespace vl::cleanup {

// Installs all four exit steps while alive and records which ran, in order. With echo
// set, each step is also written as a line to standard error.
class RecordingExitSteps {
 public:
  explicit RecordingExitSteps(bool echo = false) : echo_(echo) {}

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
  ScopedExitStep recording_{ExitStep::StopScreenRecording,
                            [this] { note("stop_screen_recording"); }};
  ScopedExitStep session_{ExitStep::EndSessionSafely, [this] { note("end_session_safely"); }};
  ScopedExitStep totals_{ExitStep::SaveTimeTracking,
                         [this] { note("cleanup_save_time_tracking"); }};
  ScopedExitStep finish_{ExitStep::FinishScreenRecording,
                         [this] { note("finish_screen_recording"); }};
};

}  // namespace vl::cleanup
