#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "activity/window/active_window.h"
#include "activity/window/input_hooks.h"
#include "platform/console.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace vl::activity::window {
namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// An X server resets when its last client leaves, and refuses connections meanwhile; this
// connection keeps it up between tests.
const std::unique_ptr<Display, DisplayCloser> keep_server_up{XOpenDisplay(nullptr)};

class X11ActivityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dpy_) << "no X display"; }
  void TearDown() override { EXPECT_TRUE(stop_input_hooks()); }

  void sync() { XSync(dpy_.get(), False); }

  console::Capture console_;
  std::unique_ptr<Display, DisplayCloser> dpy_{XOpenDisplay(nullptr)};
};

TEST_F(X11ActivityTest, ActiveWindowOfATestWindow) {
  Display* dpy = dpy_.get();
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0);
  const std::string title = "Quarterly report \xE2\x80\x94 Editor";
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False),
                  XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False),
                  XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&w), 1);
  sync();

  const ActiveWindow active = get_active_window();
  EXPECT_EQ(active.title, title);
  EXPECT_EQ(active.app_name, std::filesystem::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(get_active_process_name(), active.app_name);

  XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False));
  XDestroyWindow(dpy, w);
  sync();
  EXPECT_EQ(get_active_window().title, "Unknown");
}

TEST_F(X11ActivityTest, HooksCountWhatTheUserDoes) {
  auto counters = std::make_shared<SharedInputCounters>();
  ASSERT_TRUE(start_input_hooks(counters));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_for_hooks_ready(2000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2000ms);

  Display* dpy = dpy_.get();
  auto tap = [&](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  };
  auto click = [&](unsigned button) {
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  };
  tap(XK_h);
  tap(XK_i);
  tap(XK_space);
  click(1);
  click(3);
  click(2);  // middle: not a click
  click(4);  // wheel
  click(5);
  XTestFakeMotionEvent(dpy, 0, 300, 300, CurrentTime);
  XTestFakeMotionEvent(dpy, 0, 310, 305, CurrentTime);
  XTestFakeMotionEvent(dpy, 0, 320, 310, CurrentTime);
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Alt_L), True, CurrentTime);
  tap(XK_Tab);  // Alt+Tab: not a keystroke
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Alt_L), False, CurrentTime);
  sync();

  InputCounters got;
  for (int i = 0; i < 100; ++i) {
    got = counters->snapshot();
    if (got.keystrokes >= 3 && got.clicks >= 2 && got.moves >= 3) break;
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(100ms);  // anything extra would arrive by now
  got = counters->take();
  EXPECT_EQ(got.keystrokes, 3u);
  EXPECT_EQ(got.clicks, 2u);
  EXPECT_EQ(got.moves, 3u);
  EXPECT_GT(got.last_input, 0u);
  EXPECT_TRUE(console_.contains("✅ X11 hooks installed successfully"));
}

}  // namespace
}  // namespace vl::activity::window
