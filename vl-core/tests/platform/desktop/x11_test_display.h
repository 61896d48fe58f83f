#pragma once

// Helpers for tests that drive the test's own X display. Include after GoogleTest.

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
// clang-format on

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace vl::testing {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// An X server resets when its last client leaves, and refuses connections meanwhile; this
// connection, open for the whole test program, keeps the server up between tests.
inline const DisplayPtr keep_server_up{XOpenDisplay(nullptr)};

inline DisplayPtr open_test_display() { return DisplayPtr(XOpenDisplay(nullptr)); }

// A mapped top-level window; destroyed with the object.
class TestWindow {
 public:
  TestWindow(Display* dpy, int x, int y, unsigned w, unsigned h, Window parent = 0) : dpy_(dpy) {
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    attrs.event_mask = ExposureMask | StructureNotifyMask;
    win_ = XCreateWindow(dpy, parent ? parent : DefaultRootWindow(dpy), x, y, w, h, 0,
                         CopyFromParent, InputOutput, CopyFromParent,
                         CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XMapWindow(dpy, win_);
    XEvent ev;
    do XWindowEvent(dpy, win_, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
  }
  ~TestWindow() {
    XDestroyWindow(dpy_, win_);
    XSync(dpy_, False);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  Window id() const { return win_; }

  void set_property(const char* name, const char* type, const std::string& bytes) {
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, name, False), XInternAtom(dpy_, type, False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    XSync(dpy_, False);
  }
  void set_cardinal(const char* name, unsigned long value) {
    XChangeProperty(dpy_, win_, XInternAtom(dpy_, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(dpy_, False);
  }
  // Marks the window as a client a window manager manages (state NormalState, no icon).
  void set_managed() {
    const long state[2] = {NormalState, 0};
    const Atom wm_state = XInternAtom(dpy_, "WM_STATE", False);
    XChangeProperty(dpy_, win_, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XSync(dpy_, False);
  }
  void fill(unsigned long pixel, int x, int y, unsigned w, unsigned h) {
    GC gc = XCreateGC(dpy_, win_, 0, nullptr);
    XSetForeground(dpy_, gc, pixel);
    XFillRectangle(dpy_, win_, gc, x, y, w, h);
    XFreeGC(dpy_, gc);
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
  Window win_;
};

// Sets a WINDOW property of `on` to `value` (0 included).
inline void set_window_property(Display* dpy, Window on, const char* name, Window value) {
  XChangeProperty(dpy, on, XInternAtom(dpy, name, False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(dpy, False);
}

// While it lives, a window manager appears to run: its hidden check window names itself in
// _NET_SUPPORTING_WM_CHECK, and so does the root.
class TestManager {
 public:
  explicit TestManager(Display* dpy) : dpy_(dpy), check_(dpy, -10, -10, 1, 1) {
    set_window_property(dpy, check_.id(), "_NET_SUPPORTING_WM_CHECK", check_.id());
    set_window_property(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK", check_.id());
  }
  ~TestManager() {
    XDeleteProperty(dpy_, DefaultRootWindow(dpy_),
                    XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False));
    XSync(dpy_, False);
  }
  Window check_window() const { return check_.id(); }

 private:
  Display* dpy_;
  TestWindow check_;
};

// Sets (or with 0 removes) the root window's _NET_ACTIVE_WINDOW, as a window manager does.
inline void set_active_window(Display* dpy, Window w) {
  Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  if (w == 0) {
    XDeleteProperty(dpy, DefaultRootWindow(dpy), active);
  } else {
    XChangeProperty(dpy, DefaultRootWindow(dpy), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&w), 1);
  }
  XSync(dpy, False);
}

}  // namespace vl::testing
