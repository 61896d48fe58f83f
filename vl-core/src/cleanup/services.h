#pragma once

namespace vl::cleanup {

// What the exit clean-up and the fatal-error hook ask of the subsystems that own screen
// recording, logger sessions and today's totals. Each step reports its own failure. The
// base class does nothing; a subsystem installs its own implementation at start-up.
class ExitServices {
 public:
  virtual ~ExitServices() = default;
  // Clears the recorder-running flag and stops the current chunk.
  virtual void stop_screen_recording() {}
  // Ends the current logger session, if any.
  virtual void end_session_safely() {}
  // Saves today's totals when called on a worker of the async runtime.
  virtual void cleanup_save_time_tracking() {}
};

// The services the clean-up uses: the installed ones, else the do-nothing base.
ExitServices& exit_services();
void install_exit_services(ExitServices* services);  // nullptr restores the base

}  // namespace vl::cleanup
