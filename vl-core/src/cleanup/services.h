#pragma once

#include <functional>

namespace vl::cleanup {

// The steps the exit clean-up and the fatal-error hook ask of the subsystems that own
// screen recording, logger sessions and today's totals. Each owner installs its own step at
// start-up; a step not installed does nothing. Each step reports its own failure.
enum class ExitStep {
  // Clears the recorder-running flag and stops the current chunk.
  StopScreenRecording,
  // Ends the current logger session, if any.
  EndSessionSafely,
  // Saves today's totals when called on a worker of the async runtime.
  SaveTimeTracking,
  // Waits, at most the thread join budget, for the recorder to write its last chunk (video,
  // metadata file and upload job).
  FinishScreenRecording,
};

// Installs the step of one owner in place of the one before; an empty function removes it.
// Installing takes a lock; running never does, so the fatal-error path can run steps while
// another thread holds anything.
void install_exit_step(ExitStep step, std::function<void()> run);

// Runs the installed step, if any.
void run_exit_step(ExitStep step);

// Installs a step for its lifetime and puts back the one before it (tests).
class ScopedExitStep {
 public:
  ScopedExitStep(ExitStep step, std::function<void()> run);
  ~ScopedExitStep();
  ScopedExitStep(const ScopedExitStep&) = delete;
  ScopedExitStep& operator=(const ScopedExitStep&) = delete;

 private:
  ExitStep step_;
  const std::function<void()>* previous_;
};

}  // namespace vl::cleanup
