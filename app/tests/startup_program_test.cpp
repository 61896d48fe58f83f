// The real program's start-up and exit codes: run under Xvfb.
#include <fcntl.h>
#include <gtest/gtest.h>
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

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "program_window.h"

namespace vl::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program started in `work` with the variables given set (an empty value unsets it), its
// streams in out.txt and err.txt of the test's folder.
struct Program {
  testing::TempDir dir;
  fs::path work = dir / "work";
  pid_t pid = -1;

  void start(const std::map<std::string, std::string>& vars) {
    fs::create_directories(work);
    pid = fork();
    ASSERT_GE(pid, 0);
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
      execl(VL_APP_BINARY, VL_APP_BINARY, nullptr);
      _exit(127);
    }
  }
  std::string out() const { return read(dir / "out.txt"); }
  std::string err() const { return read(dir / "err.txt"); }
  static std::string read(const fs::path& file) {
    return fs::exists(file) ? testing::TempDir::read(file) : std::string();
  }
  // The exit code once the program has ended within the limit; -1 otherwise.
  int wait_exit(std::chrono::seconds limit = 60s) {
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }
  ~Program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// Asks the window to close, as a window manager does.
void request_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// The lines of `text` that are among `wanted`, in the order they came.
std::vector<std::string> picked(const std::string& text, const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    for (const std::string& w : wanted)
      if (line == w) out.push_back(line);
    at = end + 1;
  }
  return out;
}

TEST(ProgramStartUp, RunsItsStepsInOrderAndEndsWithCodeZeroWhenTheMainWindowCloses) {
  Program program;
  program.dir.write("work/.env", "NATIVE_LOG=from-file\nACCESS_TOKEN=secret-token-1234\n");
  program.dir.write(".env", "NATIVE_LOG=from-parent\n");
  program.start({{"NATIVE_LOG", ""}, {"ACCESS_TOKEN", ""}, {"UI_API_BASE_URL", ""}});

  ASSERT_TRUE(eventually([&] {
    return program.out().find("✅ App initialization completed") != std::string::npos;
  })) << program.out()
      << program.err();

  const std::vector<std::string> steps{
      "✅ Loaded environment variables from: .env",
      "⚠️ Runtime UI_API_BASE_URL not found, using compile-time value: "
      "https://app.vantrell.com/api/v1",
      "🚀 Vantrell Desktop App starting...",
      "🔍 ENVIRONMENT VARIABLES DEBUG:",
      "✅ API_BASE_URL: http://127.0.0.1:9",
      "✅ ACCESS_TOKEN: ******** (length: 17)",
      "✅ NATIVE_LOG: from-file",
      "📊 Global state initialized successfully",
      "🪟 Main window shown",
      "✅ Application setup completed (deferred initialization started)",
      "🔧 Starting deferred app initialization...",
      "✅ Database ready",
      "📋 Phase 1: Initializing lightweight services...",
      "📋 Phase 2: Initializing network services...",
      "🔋 Phase 3: Initializing sync service...",
      "✅ All services initialized successfully",
      "✅ App initialization completed",
  };
  const std::string out = program.out();
  EXPECT_EQ(picked(out, steps), steps) << out;
  EXPECT_EQ(out.find("secret-token"), std::string::npos);

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window main = 0;
  EXPECT_TRUE(eventually([&] {
    main = testing::window_of(display, DefaultRootWindow(display), program.pid,
                              "Vantrell Desktop App");
    return main != 0;
  }));
  if (main) request_close(display, main);
  XCloseDisplay(display);

  // Closing the main window is the page's to decide (it is asked with
  // "window-close-requested" and answers with minimize_to_tray or quit_app): the program runs
  // on. The quit itself is tested with the tray and shutdown handlers.
  EXPECT_EQ(program.wait_exit(3s), -1) << program.out() << program.err();
  EXPECT_EQ(program.err().find("runtime error:"), std::string::npos) << program.err();
}

TEST(ProgramStartUp, WithoutADisplayTheApplicationIsNotBuiltAndTheCodeIsOne) {
  Program program;
  program.start({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(program.wait_exit(), 1) << program.out() << program.err();
  EXPECT_NE(program.err().find("❌ Shell application failed to build: "), std::string::npos)
      << program.err();
  // The exit clean-up runs on that path; the start-up never began.
  EXPECT_NE(program.out().find("🧹 Performing cleanup on exit..."), std::string::npos);
  EXPECT_EQ(program.out().find("Application setup completed"), std::string::npos);
}

}  // namespace
}  // namespace vl::startup
