#pragma once

// Internal to the desktop sources: includes Xlib, so keep it out of public headers.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "platform/desktop/linux/xlib.h"

namespace vl::platform::desktop {

// One connection to the X server named by DISPLAY. A broken connection does not end the
// process: it is marked dead and the owner opens a new one.
class X11Connection {
 public:
  static Result<std::unique_ptr<X11Connection>> open();
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  ::Display* get() const { return dpy_; }
  ::Window root() const;
  bool alive() const;

 private:
  explicit X11Connection(::Display* dpy);
  static void on_io_error(::Display* dpy, void* self);

  ::Display* dpy_;
  struct State;
  std::unique_ptr<State> state_;
};

// A connection opened on first use and opened again after it broke. Not thread-safe:
// its owner guards it.
class LazyX11Connection {
 public:
  // The live connection, or the reason there is none.
  Result<X11Connection*> get();
  void reset() { conn_.reset(); }
  // True when the connection it holds has broken (get() will open a new one).
  bool broken() const { return conn_ && !conn_->alive(); }
  // Counts the connections opened so far, so state that belongs to one connection (atoms,
  // server resources) can tell when it was made for an earlier one.
  std::uint64_t generation() const { return generation_; }

 private:
  std::unique_ptr<X11Connection> conn_;
  std::uint64_t generation_ = 0;
};

// While it lives, protocol errors on its display are recorded instead of reaching the
// process's error handler (which would end the process). Errors of other displays go on
// to the handler that was installed before. One trap at a time in the process.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(::Display* dpy);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to answer every request sent so far (no round trip when it has);
  // the first error code recorded since the trap began, 0 when there was none.
  int sync();
  // The error recorded so far without waiting.
  int error() const;

 private:
  std::unique_lock<std::mutex> lock_;
  ::Display* dpy_;
};

// The X server's description of an error code, for messages.
std::string x11_error_text(::Display* dpy, int code);

}  // namespace vl::platform::desktop
