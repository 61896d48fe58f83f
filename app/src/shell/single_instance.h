#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace vl::shell {

// What a second start of the program hands to the running one.
struct SecondStart {
  std::vector<std::string> args;  // its command line, the program's name first
  std::string cwd;                // its working folder
};
using SecondInstanceCallback = std::function<void(const SecondStart&)>;

// This process's start: its command line and working folder.
SecondStart this_start(int argc, char** argv);

// One running program per data folder. The first start holds a lock on a file in the folder
// (the kernel drops it when the process ends, however it ends) and listens on a socket beside
// it; a later start finds the lock taken, hands its command line and working folder over the
// socket and is told to end.
class SingleInstance {
 public:
  // The file names inside the folder.
  static constexpr const char* kLockFile = "instance.lock";
  static constexpr const char* kSocketFile = "instance.sock";

  // Claims the folder's instance. When another process holds it, hands it `start` and answers
  // nullptr: the caller ends with exit code 0. Waits at most `patience` for a holder that
  // does not answer yet (it may be starting); then an error.
  static Result<std::unique_ptr<SingleInstance>> claim(
      const std::filesystem::path& folder, const SecondStart& start,
      std::chrono::milliseconds patience = std::chrono::seconds(10));

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Receives each later start on the thread of the default GLib main context (the window
  // shell's loop); until one is set later starts are only acknowledged. Callable any time.
  void set_callback(SecondInstanceCallback callback);

  struct State;

 private:
  SingleInstance(std::filesystem::path socket_path, int lock_fd, int listen_fd, int wake_fd);
  void listen_loop(std::stop_token stop);

  std::filesystem::path socket_path_;
  int lock_fd_;
  int listen_fd_;
  int wake_fd_;
  std::shared_ptr<State> state_;
  std::jthread listener_;
};

}  // namespace vl::shell
