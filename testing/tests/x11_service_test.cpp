// X11 defines macros (None, Bool) that clash with GoogleTest: include it last.
#include <gtest/gtest.h>

#include <memory>

#include <X11/Xlib.h>

// The x11 test service gives each test a display with the extensions the activity
// sources use.
TEST(X11Service, DisplayHasScreenSaverAndInputExtensions) {
  std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_TRUE(dpy) << "no X display";
  for (const char* ext : {"MIT-SCREEN-SAVER", "XInputExtension", "XTEST", "RANDR"}) {
    int opcode = 0, event = 0, error = 0;
    EXPECT_TRUE(XQueryExtension(dpy.get(), ext, &opcode, &event, &error)) << ext;
  }
}
