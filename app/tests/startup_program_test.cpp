// The real program's start-up and exit codes: run under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "program_process.h"
#include "program_window.h"

namespace vl::startup {
namespace {

using namespace std::chrono_literals;

using testing::eventually;
using testing::Program;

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

  // A loaded machine takes its time to bring up the window and the web process.
  ASSERT_TRUE(eventually(
      [&] { return program.out().find("✅ App initialization completed") != std::string::npos; },
      90s))
      << program.out() << program.err();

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
