#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/linux/x11_displays.h"
#include "platform/desktop/linux/x11_idle.h"
#include "platform/desktop/linux/x11_input.h"
#include "platform/desktop/linux/x11_window.h"
#include "platform/fake/env.h"
#include "x11_test_display.h"

namespace vl::platform::desktop {
namespace {

using namespace std::chrono_literals;

// An X server of the test's own, which the test can stop.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    spawn({"-displayfd", std::to_string(fds[1])}, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    display_ = ":" + number;
  }
  ~PrivateXServer() { stop(); }

  const std::string& display() const { return display_; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  void spawn(std::vector<std::string> args, int keep_fd) {
    args.insert(args.begin(), "Xvfb");
    for (const char* a : {"-screen", "0", "640x480x24", "-nolisten", "tcp"}) args.push_back(a);
    pid_ = fork();
    if (pid_ == 0) {
      for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) close(fd);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      freopen("/dev/null", "w", stderr);
      execvp("Xvfb", argv.data());
      _exit(127);
    }
  }

  pid_t pid_ = -1;
  std::string display_;
};

TEST(X11ServerLoss, SourcesOutliveTheServerAndReconnect) {
  PrivateXServer server;
  ASSERT_FALSE(server.display().empty() || server.display() == ":");
  FakeEnv env({{"DISPLAY", server.display()}});
  // Someone stays connected, so the server does not reset while the sources come and go.
  vl::testing::DisplayPtr keeper(XOpenDisplay(server.display().c_str()));
  ASSERT_TRUE(keeper);

  X11IdleSource idle;
  X11WindowSource windows;
  X11DisplaySource displays;
  X11InputSource input;
  ASSERT_TRUE(idle.idle_milliseconds().has_value());
  EXPECT_EQ(windows.foreground_window(), std::nullopt);  // connected, nothing focused
  auto listed = displays.enumerate();
  ASSERT_TRUE(listed.ok());
  const DisplayInfo screen = listed->front();
  ASSERT_TRUE(displays.capture(screen).ok());
  ASSERT_TRUE(input.install([](InputEvent) {}).ok());
  std::thread runner([&] { input.run(); });

  keeper.reset();  // the sources stay connected
  server.stop();
  // A parallel test's server may take the freed display number at once; reconnecting must
  // find nothing, so the sources are pointed at a number no server uses.
  env.set("DISPLAY", ":65000");
  runner.join();  // run() returns by itself once the server is gone
  input.uninstall();
  // Finding the server gone on one thread and dropping the connection on another must not
  // hang (Xlib leaves the display locked by the thread that met the error).
  std::thread([&] { EXPECT_EQ(idle.idle_milliseconds(), std::nullopt); }).join();
  EXPECT_EQ(idle.idle_milliseconds(), std::nullopt);
  EXPECT_EQ(windows.foreground_window(), std::nullopt);
  EXPECT_FALSE(displays.capture(screen).ok());
  EXPECT_FALSE(displays.enumerate().ok());
  EXPECT_FALSE(input.install([](InputEvent) {}).ok());

  // Another server comes up (a new session): the sources connect to it on their own.
  PrivateXServer next;
  env.set("DISPLAY", next.display());
  vl::testing::DisplayPtr next_keeper(XOpenDisplay(next.display().c_str()));
  ASSERT_TRUE(next_keeper);
  EXPECT_TRUE(idle.idle_milliseconds().has_value());
  EXPECT_EQ(windows.foreground_window(), std::nullopt);
  auto again = displays.capture(screen);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->width, 640u);
  EXPECT_TRUE(input.install([](InputEvent) {}).ok());
  input.uninstall();
}

}  // namespace
}  // namespace vl::platform::desktop
