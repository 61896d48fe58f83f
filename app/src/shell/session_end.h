#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/session/login_manager.h"
#include "rt/task.h"

namespace vl::shell {

// What the program does when the desktop session ends under it.
struct SessionEndActions {
  // The tray's Quit: the graceful shutdown, the exit clean-up and the exit request. Starts it
  // and returns at once; the handle ends once the exit has been requested.
  std::function<rt::JoinHandle<void>()> quit;
  // Saves the partial interval of a running tracking session. Blocking.
  std::function<void()> flush;
  // Ends the process after a quit that ran without the display (the loop cannot end). Never
  // returns.
  std::function<void()> end_without_display;
  // How long the quit may take before the process ends without it.
  std::chrono::milliseconds quit_limit{std::chrono::seconds(20)};
};

// Watches the login manager with the handlers given; the real one by default.
using LoginManagerStarter = std::function<std::unique_ptr<platform::LoginManagerWatch>(
    platform::LoginManagerWatch::Handlers)>;

// The ways a desktop session ends under the program, each taking the tray's Quit:
// - SIGTERM, SIGINT and SIGHUP (logout, shutdown, a terminal's end), through the GLib loop;
// - the loss of the display connection (the X server ends with the session): the quit runs
//   without the display, then the process ends;
// - the login manager's shutdown notice (its delay lock is held until the process ends), and
//   its sleep notice, which saves the partial interval before the machine sleeps.
// Build it on the main thread once the display is open; one at a time.
class SessionEnd {
 public:
  explicit SessionEnd(SessionEndActions actions, LoginManagerStarter login_manager = {});
  ~SessionEnd();
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;

  // Starts the quit unless this watch has started it already.
  void quit();
  // The display is gone: called on the thread that noticed it.
  [[noreturn]] void display_lost();

  platform::LoginManagerWatch* login_manager() { return login_manager_.get(); }

 private:
  void sleep(platform::LoginManagerWatch::Release release);

  SessionEndActions actions_;
  std::mutex mu_;
  std::optional<rt::JoinHandle<void>> quitting_;
  std::atomic<bool> display_lost_{false};
  unsigned signal_sources_[3] = {0, 0, 0};
  std::unique_ptr<platform::LoginManagerWatch> login_manager_;
};

}  // namespace vl::shell
