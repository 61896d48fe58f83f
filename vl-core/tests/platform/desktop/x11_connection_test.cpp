// GoogleTest before Xlib's macros.
// clang-format off
#include <gtest/gtest.h>

#include "platform/desktop/linux/x11_connection.h"
#include "x11_test_display.h"
// clang-format on

namespace vl::platform::desktop {
namespace {

// The foreground poll traps every property read twice a second: a read that waited for its
// reply must not cost extra round trips, and a request without a reply must still be waited
// for, or its error would reach Xlib's handler, which ends the process.
TEST(X11ErrorTrapTest, RoundTripsOnlyForUnansweredRequests) {
  auto owned = vl::testing::open_test_display();
  ASSERT_TRUE(owned) << "no X display";
  ::Display* dpy = owned.get();
  const ::Window gone = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 4, 4, 0, 0, 0);
  XDestroyWindow(dpy, gone);
  XSync(dpy, False);

  const unsigned long before_read = XNextRequest(dpy);
  {
    X11ErrorTrap trap(dpy);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(dpy, gone, XA_WM_NAME, 0, 64, False, AnyPropertyType,
                                          &type, &format, &count, &after, &data);
    if (data) XFree(data);
    EXPECT_NE(status, Success);
    EXPECT_EQ(trap.sync(), BadWindow);
  }
  EXPECT_EQ(XNextRequest(dpy) - before_read, 1u) << "the trap made round trips of its own";

  const unsigned long before_map = XNextRequest(dpy);
  {
    X11ErrorTrap trap(dpy);
    XMapWindow(dpy, gone);
    EXPECT_EQ(trap.sync(), BadWindow);
  }
  EXPECT_EQ(XNextRequest(dpy) - before_map, 2u);

  // Left to the trap's end: it still waits, so the error stays with it.
  {
    X11ErrorTrap trap(dpy);
    XMapWindow(dpy, gone);
  }
  XSync(dpy, False);
}

}  // namespace
}  // namespace vl::platform::desktop
