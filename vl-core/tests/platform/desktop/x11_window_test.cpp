#include "platform/desktop/linux/x11_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "x11_test_display.h"

namespace vl::platform::desktop {
namespace {

using vl::testing::set_active_window;
using vl::testing::set_window_property;
using vl::testing::TestManager;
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

// WM_NAME in each encoding programs write it in, without _NET_WM_NAME.
TEST_F(X11WindowSourceTest, WmNameIsDecodedInItsOwnEncoding) {
  const struct {
    const char* type;
    std::string bytes;
    std::string title;
  } cases[] = {
      {"STRING", "caf\xE9", "caf\xC3\xA9"},
      // What Xt programs such as xterm write for text outside Latin-1: ISO 8859-5 and
      // JIS X 0208 designated by escape sequences, then back to Latin-1.
      {"COMPOUND_TEXT", "\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2 \x1B$)B\xC6\xFC\xCB\xDC\x1B-A caf\xE9",
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9"},
      {"UTF8_STRING", "\xE6\x97\xA5\xE6\x9C\xAC \xFF", "\xE6\x97\xA5\xE6\x9C\xAC \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    TestWindow w(dpy_.get(), 0, 0, 100, 100);
    w.set_property("WM_NAME", c.type, c.bytes);
    EXPECT_EQ(source_.window_title(w.id()), c.title) << c.type;
  }

  TestWindow untitled(dpy_.get(), 0, 0, 10, 10);
  EXPECT_EQ(source_.window_title(untitled.id()), "");
}

// Older toolkits set no _NET_WM_PID: the X server knows which client made the window.
TEST_F(X11WindowSourceTest, WithoutNetWmPidTheServerNamesTheProcess) {
  TestWindow w(dpy_.get(), 0, 0, 10, 10);
  EXPECT_EQ(source_.window_process(w.id()), std::optional<std::int64_t>(getpid()));

  w.set_property("WM_CLIENT_MACHINE", "STRING", "another-machine.invalid");
  EXPECT_EQ(source_.window_process(w.id()), std::nullopt);
}

TEST_F(X11WindowSourceTest, WithoutActiveWindowOnlyAFocusedManagedClientCounts) {
  EXPECT_EQ(source_.foreground_window(), std::nullopt) << "focus on the pointer root";

  TestWindow top(dpy_.get(), 0, 0, 200, 200);
  TestWindow child(dpy_.get(), 10, 10, 50, 50, top.id());
  XSetInputFocus(dpy_.get(), child.id(), RevertToPointerRoot, CurrentTime);
  XSync(dpy_.get(), False);
  EXPECT_EQ(source_.foreground_window(), std::nullopt) << "a window nobody manages";
  top.set_managed();
  EXPECT_EQ(source_.foreground_window(), std::optional<WindowId>(top.id()));

  // A reparenting manager's frame holding the focus stands for the client inside it.
  TestWindow frame(dpy_.get(), 0, 0, 200, 200);
  TestWindow client(dpy_.get(), 0, 20, 200, 180, frame.id());
  client.set_managed();
  XSetInputFocus(dpy_.get(), frame.id(), RevertToPointerRoot, CurrentTime);
  XSync(dpy_.get(), False);
  EXPECT_EQ(source_.foreground_window(), std::optional<WindowId>(client.id()));
}

// "Show desktop", or no program focused yet: the manager names no active window and keeps
// the focus on a window of its own.
TEST_F(X11WindowSourceTest, ARunningManagersZeroActiveWindowMeansNone) {
  TestWindow client(dpy_.get(), 0, 0, 200, 200);
  client.set_managed();
  client.set_property("_NET_WM_NAME", "UTF8_STRING", "Editor");
  XSetInputFocus(dpy_.get(), client.id(), RevertToPointerRoot, CurrentTime);
  const Window root = DefaultRootWindow(dpy_.get());
  set_window_property(dpy_.get(), root, "_NET_ACTIVE_WINDOW", 0);
  Window check = 0;
  {
    TestManager manager(dpy_.get());
    check = manager.check_window();
    EXPECT_EQ(source_.foreground_window(), std::nullopt);
    XSetInputFocus(dpy_.get(), manager.check_window(), RevertToPointerRoot, CurrentTime);
    XSync(dpy_.get(), False);
    EXPECT_EQ(source_.foreground_window(), std::nullopt);
    XSetInputFocus(dpy_.get(), client.id(), RevertToPointerRoot, CurrentTime);
    XSync(dpy_.get(), False);
  }
  // A manager that ended left the root naming its check window, which is gone: its 0 is
  // no longer an answer.
  set_window_property(dpy_.get(), root, "_NET_SUPPORTING_WM_CHECK", check);
  EXPECT_EQ(source_.foreground_window(), std::optional<WindowId>(client.id()));
  XDeleteProperty(dpy_.get(), root, XInternAtom(dpy_.get(), "_NET_SUPPORTING_WM_CHECK", False));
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
