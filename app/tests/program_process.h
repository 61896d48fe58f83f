#pragma once

// The real program as a child process of a test: started in a folder of its own with its
// data under the test's temporary folder, its streams kept in files.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "testing/temp_dir.h"

namespace vl::testing {

// Polls `done` until it holds or the time is up; the last answer.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  for (const auto end = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// The program started in `work` with the variables given set (an empty value unsets it), its
// streams in out.txt and err.txt of the test's folder. Its data lives in the folder's
// "data"; the service address leads nowhere unless a variable sets it.
struct Program {
  TempDir dir;
  std::filesystem::path work = dir / "work";
  std::string binary = VL_APP_BINARY;
  pid_t pid = -1;

  void start(const std::map<std::string, std::string>& vars) {
    std::filesystem::create_directories(work);
    pid = fork();
    if (pid == 0) {
      const int out = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || chdir(work.c_str()) != 0) _exit(127);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      // Nothing listens there.
      setenv("API_BASE_URL", "http://127.0.0.1:9", 1);
      for (const auto& [name, value] : vars) {
        if (value.empty()) {
          unsetenv(name.c_str());
        } else {
          setenv(name.c_str(), value.c_str(), 1);
        }
      }
      execl(binary.c_str(), binary.c_str(), nullptr);
      _exit(127);
    }
  }
  std::string out() const { return read(dir / "out.txt"); }
  std::string err() const { return read(dir / "err.txt"); }
  static std::string read(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? TempDir::read(file) : std::string();
  }
  // The exit code once the program has ended within the limit (128 + signal when a signal
  // ended it); -1 otherwise.
  int wait_exit(std::chrono::seconds limit = std::chrono::seconds(60)) {
    int code = -1;
    eventually(
        [&] {
          int status = 0;
          if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return false;
          pid = -1;
          code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        limit);
    return code;
  }
  // Ends the program at once, as a crash or a power cut would.
  void kill_hard() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Program() { kill_hard(); }
};

}  // namespace vl::testing
