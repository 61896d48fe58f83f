#include "platform/desktop/linux/x11_input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <optional>

#include "platform/desktop/linux/x11_connection.h"

namespace vl::platform::desktop {

namespace {

using Steady = std::chrono::steady_clock;

enum class KeyRole { Plain, Alt, Ctrl, F10 };

KeyRole role_of(KeySym sym) {
  switch (sym) {
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return KeyRole::Alt;
    case XK_Control_L:
    case XK_Control_R:
      return KeyRole::Ctrl;
    case XK_F10:
      return KeyRole::F10;
    default:
      return KeyRole::Plain;
  }
}

bool select_raw(::Display* dpy, bool keyboard, bool mouse) {
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> mask{};
  if (keyboard) {
    XISetMask(mask.data(), XI_RawKeyPress);
    XISetMask(mask.data(), XI_RawKeyRelease);
  }
  if (mouse) {
    XISetMask(mask.data(), XI_RawButtonPress);
    XISetMask(mask.data(), XI_RawButtonRelease);
    XISetMask(mask.data(), XI_RawMotion);
  }
  XIEventMask em{XIAllMasterDevices, static_cast<int>(mask.size()), mask.data()};
  X11ErrorTrap trap(dpy);
  const Status st = XISelectEvents(dpy, DefaultRootWindow(dpy), &em, 1);
  return trap.sync() == 0 && st == Success;
}

}  // namespace

struct X11InputSource::Impl {
  std::unique_ptr<X11Connection> conn;
  Sink sink;
  int xi_opcode = 0;
  int xkb_event = 0;
  int wake_fd = -1;
  std::atomic<bool> stopping{false};

  // Key state and the server's repeat settings.
  std::bitset<256> held;
  std::array<KeyRole, 256> roles{};
  bool repeat_on = false;
  std::bitset<256> repeats;
  std::chrono::milliseconds repeat_delay{660}, repeat_interval{40};
  std::optional<unsigned> repeat_key;
  Steady::time_point next_repeat;

  ~Impl() {
    if (wake_fd >= 0) close(wake_fd);
  }

  void load_keyboard() {
    ::Display* dpy = conn->get();
    XkbDescPtr kb = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    if (!kb) return;
    if (XkbGetControls(dpy, XkbRepeatKeysMask | XkbPerKeyRepeatMask | XkbControlsEnabledMask, kb) ==
            Success &&
        kb->ctrls) {
      repeat_on = kb->ctrls->enabled_ctrls & XkbRepeatKeysMask;
      repeat_delay = std::chrono::milliseconds(kb->ctrls->repeat_delay);
      repeat_interval = std::chrono::milliseconds(std::max<int>(1, kb->ctrls->repeat_interval));
      for (unsigned k = 0; k < 256; ++k)
        repeats[k] = (kb->ctrls->per_key_repeat[k / 8] >> (k % 8)) & 1;
    }
    XkbFreeKeyboard(kb, 0, True);
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);
    roles.fill(KeyRole::Plain);
    KeySym* syms = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1,
                                       &per_code);
    if (!syms) return;
    for (int k = min_code; k <= max_code && k < 256; ++k)
      if (per_code > 0) roles[k] = role_of(syms[(k - min_code) * per_code]);
    XFree(syms);
  }

  InputEvent key_down_kind(unsigned key) const {
    bool alt = false, ctrl = false;
    for (unsigned k = 0; k < 256; ++k) {
      if (!held[k] || k == key) continue;
      alt |= roles[k] == KeyRole::Alt;
      ctrl |= roles[k] == KeyRole::Ctrl;
    }
    const KeyRole self = roles[key];
    if (ctrl || self == KeyRole::Ctrl) return InputEvent::KeyDown;
    if (alt || self == KeyRole::Alt || self == KeyRole::F10) return InputEvent::SystemKeyDown;
    return InputEvent::KeyDown;
  }

  void key_press(unsigned key) {
    if (key >= 256) return;
    held[key] = true;
    sink(key_down_kind(key));
    // Like the server, only the last pressed repeating key repeats.
    if (repeat_on && repeats[key]) {
      repeat_key = key;
      next_repeat = Steady::now() + repeat_delay;
    }
  }

  void key_release(unsigned key) {
    if (key >= 256) return;
    held[key] = false;
    if (repeat_key == key) repeat_key.reset();
    sink(InputEvent::KeyUp);
  }

  void emit_due_repeats() {
    const auto now = Steady::now();
    if (!repeat_key || next_repeat > now) return;
    sink(key_down_kind(*repeat_key));
    next_repeat += repeat_interval;
    // Woken late (a busy machine): go on from now, as the server's timer does, rather
    // than sending the missed repeats in one burst.
    if (next_repeat <= now) next_repeat = now + repeat_interval;
  }

  void handle(XEvent& ev) {
    ::Display* dpy = conn->get();
    if (ev.type == xkb_event && xkb_event != 0) {
      load_keyboard();
      return;
    }
    if (ev.type == MappingNotify) {
      XRefreshKeyboardMapping(&ev.xmapping);
      load_keyboard();
      return;
    }
    if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != xi_opcode) return;
    if (!XGetEventData(dpy, &ev.xcookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
    switch (ev.xcookie.evtype) {
      case XI_RawKeyPress:
        key_press(static_cast<unsigned>(raw->detail));
        break;
      case XI_RawKeyRelease:
        key_release(static_cast<unsigned>(raw->detail));
        break;
      case XI_RawButtonPress:
        switch (raw->detail) {
          case 1:
            sink(InputEvent::LeftButtonDown);
            break;
          case 2:
            sink(InputEvent::MiddleButtonDown);
            break;
          case 3:
            sink(InputEvent::RightButtonDown);
            break;
          case 4:
          case 5:
          case 6:
          case 7:
            sink(InputEvent::Wheel);
            break;
          default:
            sink(InputEvent::OtherButtonDown);
        }
        break;
      case XI_RawButtonRelease:
        sink(InputEvent::ButtonUp);
        break;
      case XI_RawMotion: {
        // Scroll axes move too (smooth scrolling); only the x and y axes make a move.
        const auto& v = raw->valuators;
        const bool xy = (v.mask_len > 0) && (XIMaskIsSet(v.mask, 0) || XIMaskIsSet(v.mask, 1));
        sink(xy ? InputEvent::Move : InputEvent::Wheel);
        break;
      }
      default:
        break;
    }
    XFreeEventData(dpy, &ev.xcookie);
  }
};

X11InputSource::X11InputSource() : impl_(std::make_unique<Impl>()) {
  impl_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

X11InputSource::~X11InputSource() = default;

Result<Unit> X11InputSource::install(Sink sink) {
  auto& s = *impl_;
  s.stopping.store(false);
  if (s.wake_fd < 0) return Err{"Failed to create the input wake-up handle"};
  auto conn = X11Connection::open();
  if (!conn) return Err{"Failed to open the X display: " + conn.error()};
  s.conn = std::move(conn).value();
  ::Display* dpy = s.conn->get();
  int event = 0, error = 0;
  int major = 2, minor = 2;
  if (!XQueryExtension(dpy, "XInputExtension", &s.xi_opcode, &event, &error) ||
      XIQueryVersion(dpy, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
    s.conn.reset();
    return Err{"Failed to install hooks: the X input extension 2.1 is missing"};
  }
  if (!select_raw(dpy, true, false)) {
    s.conn.reset();
    return Err{"Failed to install keyboard hook"};
  }
  if (!select_raw(dpy, true, true)) {
    select_raw(dpy, false, false);
    s.conn.reset();
    return Err{"Failed to install mouse hook"};
  }
  int xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion, xkb_opcode = 0;
  s.xkb_event = 0;
  if (XkbQueryExtension(dpy, &xkb_opcode, &s.xkb_event, &xkb_error, &xkb_major, &xkb_minor))
    XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbControlsNotify, XkbAllControlsMask,
                          XkbRepeatKeysMask | XkbPerKeyRepeatMask);
  s.held.reset();
  s.repeat_key.reset();
  s.load_keyboard();
  s.sink = std::move(sink);
  return ok_unit;
}

void X11InputSource::run() {
  auto& s = *impl_;
  if (!s.conn) return;
  ::Display* dpy = s.conn->get();
  const int xfd = ConnectionNumber(dpy);
  while (!s.stopping.load() && s.conn->alive()) {
    while (XPending(dpy) > 0 && !s.stopping.load()) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      s.handle(ev);
    }
    s.emit_due_repeats();
    if (s.stopping.load() || !s.conn->alive()) break;
    int timeout_ms = -1;
    if (s.repeat_key) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(s.next_repeat - Steady::now());
      timeout_ms = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
    }
    std::array<pollfd, 2> fds{{{xfd, POLLIN, 0}, {s.wake_fd, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      std::uint64_t drained = 0;
      [[maybe_unused]] auto n = read(s.wake_fd, &drained, sizeof drained);
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) break;
  }
}

void X11InputSource::stop() {
  impl_->stopping.store(true);
  if (impl_->wake_fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(impl_->wake_fd, &one, sizeof one);
  }
}

void X11InputSource::uninstall() {
  auto& s = *impl_;
  if (s.conn && s.conn->alive()) select_raw(s.conn->get(), false, false);
  s.conn.reset();
  s.sink = nullptr;
}

}  // namespace vl::platform::desktop
