#include "platform/desktop/linux/x11_connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/env.h"

namespace vl::platform::desktop {

namespace {

// Xlib's own handler for a broken connection ends the process. The handler installed here
// returns for the connections of this file, so Xlib goes on to their exit handler (which
// marks them broken), and hands every other display to the handler it replaced.
std::mutex own_displays_mutex;
std::vector<::Display*> own_displays;
XIOErrorHandler previous_io_handler = nullptr;

int io_error_handler(::Display* dpy) {
  {
    std::lock_guard lock(own_displays_mutex);
    if (std::find(own_displays.begin(), own_displays.end(), dpy) != own_displays.end()) return 0;
  }
  return previous_io_handler ? previous_io_handler(dpy) : 0;
}

void register_display(::Display* dpy) {
  static std::once_flag installed;
  std::call_once(installed, [] { previous_io_handler = XSetIOErrorHandler(io_error_handler); });
  std::lock_guard lock(own_displays_mutex);
  own_displays.push_back(dpy);
}

void unregister_display(::Display* dpy) {
  std::lock_guard lock(own_displays_mutex);
  std::erase(own_displays, dpy);
}

}  // namespace

struct X11Connection::State {
  std::atomic<bool> alive{true};
};

X11Connection::X11Connection(::Display* dpy) : dpy_(dpy), state_(std::make_unique<State>()) {
  XSetIOErrorExitHandler(dpy_, &X11Connection::on_io_error, state_.get());
  register_display(dpy_);
}

X11Connection::~X11Connection() {
  XCloseDisplay(dpy_);
  unregister_display(dpy_);
}

Result<std::unique_ptr<X11Connection>> X11Connection::open() {
  auto name = env().get("DISPLAY");
  if (!name || name->empty()) return Err{"no X display (DISPLAY is not set)"};
  ::Display* dpy = XOpenDisplay(name->c_str());
  if (!dpy) return Err{fmt::format("cannot open X display {}", *name)};
  return std::unique_ptr<X11Connection>(new X11Connection(dpy));
}

::Window X11Connection::root() const { return DefaultRootWindow(dpy_); }

bool X11Connection::alive() const { return state_->alive.load(std::memory_order_acquire); }

void X11Connection::on_io_error(::Display* dpy, void* self) {
  // Returning here leaves the display marked broken instead of exiting the process. Xlib
  // calls this holding the display's user lock for the thread that met the error and never
  // releases it, since it expects the process to end: release it, or the next call from any
  // other thread (closing the connection included) waits for ever.
  static_cast<State*>(self)->alive.store(false, std::memory_order_release);
  XUnlockDisplay(dpy);
}

Result<X11Connection*> LazyX11Connection::get() {
  if (conn_ && !conn_->alive()) conn_.reset();
  if (!conn_) {
    auto opened = X11Connection::open();
    if (!opened) return Err{opened.error()};
    conn_ = std::move(opened).value();
    ++generation_;
  }
  return conn_.get();
}

namespace {

std::mutex trap_mutex;
// Guarded by trap_mutex while a trap lives; read by the handler, which Xlib calls on the
// thread that reads the error, i.e. the one holding the trap for its own display.
::Display* trapped_display = nullptr;
std::atomic<int> trapped_error{0};
XErrorHandler previous_handler = nullptr;

// True while a request sent on `dpy` is still unanswered, so its error may yet come. A
// request that waited for its reply leaves nothing unanswered: the server answers in order.
bool unanswered(::Display* dpy) { return XLastKnownRequestProcessed(dpy) + 1 < XNextRequest(dpy); }

int trap_handler(::Display* dpy, XErrorEvent* ev) {
  if (dpy == trapped_display) {
    int expected = 0;
    trapped_error.compare_exchange_strong(expected, ev->error_code);
    return 0;
  }
  return previous_handler ? previous_handler(dpy, ev) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(::Display* dpy) : lock_(trap_mutex), dpy_(dpy) {
  trapped_display = dpy;
  trapped_error.store(0);
  previous_handler = XSetErrorHandler(trap_handler);
}

X11ErrorTrap::~X11ErrorTrap() {
  sync();
  XSetErrorHandler(previous_handler);
  previous_handler = nullptr;
  trapped_display = nullptr;
}

int X11ErrorTrap::sync() {
  if (unanswered(dpy_)) XSync(dpy_, False);
  return trapped_error.load();
}

int X11ErrorTrap::error() const { return trapped_error.load(); }

std::string x11_error_text(::Display* dpy, int code) {
  char buf[256] = {};
  XGetErrorText(dpy, code, buf, sizeof buf);
  return fmt::format("X error {} ({})", code, buf);
}

}  // namespace vl::platform::desktop
