#pragma once

#include <functional>
#include <memory>

namespace vl::platform {

// The desktop's login manager tells the program that the machine is about to shut down or to
// sleep. While the program watches, it holds a delay lock: the machine waits (up to a limit of
// the manager's own) until the program has done its part and released the lock.
class LoginManagerWatch {
 public:
  // Releases the lock held for one notice. Callable from any thread; later calls do nothing.
  using Release = std::function<void()>;
  struct Handlers {
    // The machine is about to shut down or restart.
    std::function<void(Release)> on_shutdown;
    // The machine is about to sleep. The lock is taken again when it wakes.
    std::function<void(Release)> on_sleep;
  };

  virtual ~LoginManagerWatch() = default;

  // Whether the program holds a delay lock at this moment.
  virtual bool holding() const = 0;
};

// Which message bus the login manager is looked for on: the system's, or (tests) the
// session's.
enum class LoginBus { System, Session };

// Watches the login manager; the handlers run on the thread of the default GLib main context
// (the window shell's loop) and must return at once. Nothing (nullptr) when there is no
// login manager on the bus: the program then runs as before.
std::unique_ptr<LoginManagerWatch> watch_login_manager(LoginManagerWatch::Handlers handlers,
                                                       LoginBus bus = LoginBus::System);

}  // namespace vl::platform
