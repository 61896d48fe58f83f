#include "platform/desktop/linux/x11_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "x11_test_display.h"

namespace vl::platform::desktop {
namespace {

using vl::testing::set_active_window;
using vl::testing::TestWindow;

class X11WindowSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dpy_) << "no X display";
    set_active_window(dpy_.get(), 0);
    XSetInputFocus(dpy_.get(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(dpy_.get(), False);
  }
  vl::testing::DisplayPtr dpy_ = vl::testing::open_test_display();
  X11WindowSource source_;
};

TEST_F(X11WindowSourceTest, ActiveWindowTitleAndProcess) {
  TestWindow w(dpy_.get(), 0, 0, 100, 100);
  // A title with a byte that is not UTF-8 comes back with it replaced.
  w.set_property("_NET_WM_NAME", "UTF8_STRING", "Report \xE2\x80\x94 draft \xFF");
  w.set_cardinal("_NET_WM_PID", static_cast<unsigned long>(getpid()));
  set_active_window(dpy_.get(), w.id());

  auto fg = source_.foreground_window();
  ASSERT_EQ(fg, std::optional<WindowId>(w.id()));
  EXPECT_EQ(source_.window_title(*fg), "Report \xE2\x80\x94 draft \xEF\xBF\xBD");
  auto pid = source_.window_process(*fg);
  ASSERT_EQ(pid, std::optional<std::int64_t>(getpid()));
  EXPECT_EQ(source_.process_image_path(*pid),
            std::optional<std::string>(std::filesystem::read_symlink("/proc/self/exe").string()));
}

TEST_F(X11WindowSourceTest, TitleFallsBackToLatin1WmName) {
  TestWindow w(dpy_.get(), 0, 0, 100, 100);
  w.set_property("WM_NAME", "STRING", "caf\xE9");
  set_active_window(dpy_.get(), w.id());
  EXPECT_EQ(source_.window_title(w.id()), "caf\xC3\xA9");

  TestWindow untitled(dpy_.get(), 0, 0, 10, 10);
  EXPECT_EQ(source_.window_title(untitled.id()), "");
  EXPECT_EQ(source_.window_process(untitled.id()), std::nullopt);
}

TEST_F(X11WindowSourceTest, WithoutActiveWindowTheFocusedTopLevelCounts) {
  EXPECT_EQ(source_.foreground_window(), std::nullopt) << "focus on the pointer root";

  TestWindow top(dpy_.get(), 0, 0, 200, 200);
  TestWindow child(dpy_.get(), 10, 10, 50, 50, top.id());
  XSetInputFocus(dpy_.get(), child.id(), RevertToPointerRoot, CurrentTime);
  XSync(dpy_.get(), False);
  EXPECT_EQ(source_.foreground_window(), std::optional<WindowId>(top.id()));
}

TEST_F(X11WindowSourceTest, GoneWindowsAndForeignProcessesAnswerNothing) {
  TestWindow remote(dpy_.get(), 0, 0, 10, 10);
  remote.set_cardinal("_NET_WM_PID", static_cast<unsigned long>(getpid()));
  remote.set_property("WM_CLIENT_MACHINE", "STRING", "another-machine.invalid");
  EXPECT_EQ(source_.window_process(remote.id()), std::nullopt);

  Window gone = 0;
  {
    TestWindow w(dpy_.get(), 0, 0, 10, 10);
    gone = w.id();
  }
  EXPECT_EQ(source_.window_title(gone), "");
  EXPECT_EQ(source_.window_process(gone), std::nullopt);
  EXPECT_EQ(source_.process_image_path(0), std::nullopt);
  EXPECT_EQ(source_.process_image_path(999'999'999), std::nullopt);
}

}  // namespace
}  // namespace vl::platform::desktop
