#pragma once

#include <atomic>
#include <memory>

#include "platform/session/login_manager.h"

namespace vl::platform {

// A login manager a test drives: it holds its lock from the start, and shutdown() and sleep()
// send the notices on the calling thread.
class FakeLoginManager final : public LoginManagerWatch {
 public:
  explicit FakeLoginManager(Handlers handlers);

  bool holding() const override { return state_->held.load(); }

  // PrepareForShutdown(true) / PrepareForSleep(true). The lock is released when the program
  // says so.
  void shutdown();
  void sleep();
  // PrepareForSleep(false): the lock is taken again.
  void wake() { state_->held = true; }

  // How many notices' locks the program has released.
  int releases() const { return state_->releases.load(); }

 private:
  struct State {
    std::atomic<bool> held{true};
    std::atomic<int> releases{0};
  };
  Release release();

  Handlers handlers_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vl::platform
