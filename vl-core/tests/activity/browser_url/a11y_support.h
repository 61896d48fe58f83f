#pragma once

// Helpers of the accessibility tests: another process, and a look through a tree.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/accessibility.h"

namespace vl::activity::browser_url::test {

// A program started with its arguments, killed at the end.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~ChildProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// Whether an element of that name lies within `depth` levels.
inline bool has_named(platform::desktop::AccessibleElement& e, std::string_view name, int depth) {
  if (depth <= 0) return false;
  if (e.name() == name) return true;
  auto children = e.children();
  if (!children) return false;
  for (auto& child : *children) {
    if (child && has_named(*child, name, depth - 1)) return true;
  }
  return false;
}

}  // namespace vl::activity::browser_url::test
