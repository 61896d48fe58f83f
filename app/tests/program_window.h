#pragma once

// Finding the real program's windows on the test's X display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>

namespace vl::testing {

// A top-level window of process `pid` with the title, or 0.
inline Window window_of(Display* display, Window window, pid_t pid, const std::string& title,
                        int depth = 0) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      const bool ours = count == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
      XFree(data);
      char* name = nullptr;
      if (ours && XFetchName(display, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match) return window;
      }
    }
  }
  if (depth > 3) return 0;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i)
    found = window_of(display, children[i], pid, title, depth + 1);
  if (children) XFree(children);
  return found;
}

}  // namespace vl::testing
