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
#include <vector>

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
    // Everything the child needs is made before the fork: the test's service threads may
    // hold the allocator's lock at that moment, and the child may then allocate nothing.
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    environment["XDG_DATA_HOME"] = (dir / "data").string();
    // Nothing listens there.
    environment["API_BASE_URL"] = "http://127.0.0.1:9";
    for (const auto& [name, value] : vars) {
      if (value.empty()) {
        environment.erase(name);
      } else {
        environment[name] = value;
      }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string out_path = (dir / "out.txt").string();
    const std::string err_path = (dir / "err.txt").string();
    const std::string work_path = work.string();
    char* const argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    pid = fork();
    if (pid == 0) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || chdir(work_path.c_str()) != 0) _exit(127);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execve(binary.c_str(), argv, envp.data());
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
