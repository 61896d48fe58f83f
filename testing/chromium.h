#pragma once

// A real Chromium for tests and benchmarks that read a browser through the accessibility bus.
// Needs a display, an accessibility bus (testing/run-with x11,a11y) and /usr/bin/chromium.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace vl::testing {

// Chromium showing `address` with its accessibility on, as a screen reader's session has it,
// in a fresh profile; in a process group of its own that goes with it.
class Chromium {
 public:
  explicit Chromium(const std::string& address) {
    const std::string profile = "--user-data-dir=" + profile_.path().string();
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    std::string enabled = "ACCESSIBILITY_ENABLED=1";
    environment.push_back(enabled.data());
    environment.push_back(nullptr);
    const char* argv[] = {"chromium",
                          "--no-sandbox",
                          "--disable-gpu",
                          "--no-first-run",
                          "--disable-background-networking",
                          "--disable-component-update",
                          "--disable-sync",
                          "--password-store=basic",
                          "--force-renderer-accessibility",
                          profile.c_str(),
                          address.c_str(),
                          nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      std::freopen("/dev/null", "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      execve("/usr/bin/chromium", const_cast<char* const*>(argv), environment.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  ~Chromium() {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  pid_t pid() const { return pid_; }

 private:
  TempDir profile_;
  pid_t pid_ = -1;
};

}  // namespace vl::testing
