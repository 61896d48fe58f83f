#include "platform/desktop/linux/x11_window.h"

#include <unistd.h>

#include <array>
#include <mutex>
#include <string_view>
#include <system_error>

#include "base/utf8.h"
#include "platform/desktop/linux/x11_connection.h"

namespace vl::platform::desktop {

namespace {

// A property's raw value, freed with it.
struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;

  Property() = default;
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  ~Property() {
    if (data) XFree(data);
  }
  std::string_view bytes() const {
    if (!data || format != 8) return {};
    return {reinterpret_cast<const char*>(data), count};
  }
  std::optional<unsigned long> first_long() const {
    if (!data || format != 32 || count < 1) return std::nullopt;
    return reinterpret_cast<const unsigned long*>(data)[0];
  }
};

// Reads a property whole; false when the window or the property does not exist.
bool read_property(::Display* dpy, ::Window w, Atom name, Atom type, Property& out) {
  X11ErrorTrap trap(dpy);
  unsigned long after = 0;
  int status = XGetWindowProperty(dpy, w, name, 0, 1 << 20, False, type, &out.type, &out.format,
                                  &out.count, &after, &out.data);
  if (trap.sync() != 0 || status != Success || out.type == 0 /* None */) return false;
  return true;
}

// A text property (STRING, COMPOUND_TEXT, UTF8_STRING) as valid UTF-8, converted the way
// Xlib converts it; the first of several NUL-separated texts.
std::string decode_text(::Display* dpy, const Property& p) {
  const std::string_view bytes = p.bytes();
  if (bytes.empty()) return {};
  XTextProperty text{p.data, p.type, p.format, p.count};
  char** list = nullptr;
  int count = 0;
  // A positive answer counts characters without an equivalent, which come back replaced.
  const int converted = Xutf8TextPropertyToTextList(dpy, &text, &list, &count);
  std::optional<std::string> out;
  if (converted >= 0 && list && count > 0 && list[0]) out = base::to_valid_utf8(list[0]);
  if (list) XFreeStringList(list);
  if (out) return *out;
  // An encoding Xlib cannot convert: STRING is ISO 8859-1; anything else keeps its UTF-8.
  if (p.type == XA_STRING) return base::latin1_to_utf8(bytes);
  return base::to_valid_utf8(bytes);
}

std::string local_host_name() {
  std::array<char, 256> buf{};
  if (gethostname(buf.data(), buf.size() - 1) != 0) return {};
  return buf.data();
}

}  // namespace

struct X11WindowSource::Impl {
  std::filesystem::path proc_root;
  std::mutex mu;
  LazyX11Connection conn;

  struct Atoms {
    Atom active, wm_check, net_name, utf8, pid, wm_state, client_machine;
  };
  std::uint64_t atoms_for = 0;  // the connection generation the atoms were made on
  Atoms atoms{};
  // The server answers which client made a resource, with its process id (X-Resource 1.2).
  bool client_ids = false;

  // The live display with its atoms, or nullptr.
  ::Display* display() {
    auto c = conn.get();
    if (!c) return nullptr;
    ::Display* dpy = (*c)->get();
    if (atoms_for != conn.generation()) {
      atoms.active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
      atoms.wm_check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
      atoms.net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
      atoms.utf8 = XInternAtom(dpy, "UTF8_STRING", False);
      atoms.pid = XInternAtom(dpy, "_NET_WM_PID", False);
      atoms.wm_state = XInternAtom(dpy, "WM_STATE", False);
      atoms.client_machine = XInternAtom(dpy, "WM_CLIENT_MACHINE", False);
      int event_base = 0, error_base = 0, major = 0, minor = 0;
      client_ids = XResQueryExtension(dpy, &event_base, &error_base) &&
                   XResQueryVersion(dpy, &major, &minor) &&
                   (major > 1 || (major == 1 && minor >= 2));
      atoms_for = conn.generation();
    }
    return dpy;
  }

  // True while a window manager runs: the root names a check window that names itself
  // (a manager that ended leaves the root's property behind, naming a window that is gone).
  bool manager_running(::Display* dpy) {
    Property check;
    if (!read_property(dpy, DefaultRootWindow(dpy), atoms.wm_check, XA_WINDOW, check)) return false;
    const auto w = check.first_long();
    if (!w || *w == 0) return false;
    Property self;
    return read_property(dpy, static_cast<::Window>(*w), atoms.wm_check, XA_WINDOW, self) &&
           self.first_long() == w;
  }

  // The process of the client that created the window, as the X server knows it; nothing
  // for a client that did not connect locally.
  std::optional<std::int64_t> client_pid(::Display* dpy, ::Window w) {
    if (!client_ids) return std::nullopt;
    X11ErrorTrap trap(dpy);
    // The server answers for the client an id belongs to, whether or not the window
    // still exists.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, w, &attributes) || trap.sync() != 0) return std::nullopt;
    XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    const int status = XResQueryClientIds(dpy, 1, &spec, &count, &ids);
    const bool ok = trap.sync() == 0 && status == Success;
    std::optional<std::int64_t> pid;
    for (long i = 0; ok && i < count && !pid; ++i) {
      if (pid_t p = XResGetClientPid(&ids[i]); p > 0) pid = p;
    }
    if (ids) XResClientIdsDestroy(count, ids);
    return pid;
  }

  bool has_wm_state(::Display* dpy, ::Window w) {
    Property p;
    return read_property(dpy, w, atoms.wm_state, AnyPropertyType, p);
  }

  // The client window at or below w that a window manager marked with WM_STATE.
  std::optional<::Window> find_client_below(::Display* dpy, ::Window w, int depth) {
    if (has_wm_state(dpy, w)) return w;
    if (depth == 0) return std::nullopt;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    {
      X11ErrorTrap trap(dpy);
      if (!XQueryTree(dpy, w, &root, &parent, &children, &n) || trap.sync() != 0)
        return std::nullopt;
    }
    std::optional<::Window> found;
    for (unsigned int i = n; i-- > 0 && !found;)
      found = find_client_below(dpy, children[i], depth - 1);
    if (children) XFree(children);
    return found;
  }

  // The managed client window of the input focus: the nearest ancestor with WM_STATE, else
  // the managed client inside its top-level frame. A focus on a window nobody manages (the
  // manager's own, a desktop or panel without WM_STATE) names none.
  std::optional<::Window> focused_client(::Display* dpy) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const ::Window root = DefaultRootWindow(dpy);
    if (focus == 0 /* None */ || focus == PointerRoot || focus == root) return std::nullopt;
    ::Window w = focus;
    for (int guard = 0; guard < 64; ++guard) {
      if (has_wm_state(dpy, w)) return w;
      ::Window r = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      bool ok = false;
      {
        X11ErrorTrap trap(dpy);
        ok = XQueryTree(dpy, w, &r, &parent, &children, &n) && trap.sync() == 0;
      }
      if (children) XFree(children);
      if (!ok) return std::nullopt;
      if (parent == root || parent == 0) return find_client_below(dpy, w, 3);
      w = parent;
    }
    return std::nullopt;
  }
};

X11WindowSource::X11WindowSource(std::filesystem::path proc_root)
    : impl_(std::make_unique<Impl>()) {
  impl_->proc_root = std::move(proc_root);
}

X11WindowSource::~X11WindowSource() = default;

std::optional<WindowId> X11WindowSource::foreground_window() {
  std::lock_guard lock(impl_->mu);
  ::Display* dpy = impl_->display();
  if (!dpy) return std::nullopt;
  Property active;
  if (read_property(dpy, DefaultRootWindow(dpy), impl_->atoms.active, XA_WINDOW, active)) {
    if (auto w = active.first_long(); w && *w != 0) return static_cast<WindowId>(*w);
    // A running manager that names no active window means it: the desktop is shown, or
    // nothing has the focus yet.
    if (impl_->manager_running(dpy)) return std::nullopt;
  }
  auto focus = impl_->focused_client(dpy);
  if (!focus) return std::nullopt;
  return static_cast<WindowId>(*focus);
}

std::string X11WindowSource::window_title(WindowId window) {
  std::lock_guard lock(impl_->mu);
  ::Display* dpy = impl_->display();
  if (!dpy) return {};
  const auto w = static_cast<::Window>(window);
  {
    Property net;
    if (read_property(dpy, w, impl_->atoms.net_name, impl_->atoms.utf8, net) &&
        !net.bytes().empty())
      return decode_text(dpy, net);
  }
  Property name;
  if (!read_property(dpy, w, XA_WM_NAME, AnyPropertyType, name)) return {};
  return decode_text(dpy, name);
}

std::optional<std::int64_t> X11WindowSource::window_process(WindowId window) {
  std::lock_guard lock(impl_->mu);
  ::Display* dpy = impl_->display();
  if (!dpy) return std::nullopt;
  const auto w = static_cast<::Window>(window);
  // A client on another machine names a process of that machine (and reaches the server
  // through a local forwarder, whose process is not the program either).
  Property machine;
  if (read_property(dpy, w, impl_->atoms.client_machine, AnyPropertyType, machine) &&
      !machine.bytes().empty() && machine.bytes() != local_host_name())
    return std::nullopt;
  Property pid;
  if (read_property(dpy, w, impl_->atoms.pid, XA_CARDINAL, pid)) {
    if (auto value = pid.first_long(); value && *value != 0)
      return static_cast<std::int64_t>(*value);
  }
  // Older toolkits set no _NET_WM_PID: ask the server which client made the window.
  return impl_->client_pid(dpy, w);
}

std::optional<std::string> X11WindowSource::process_image_path(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code ec;
  auto target = std::filesystem::read_symlink(impl_->proc_root / std::to_string(pid) / "exe", ec);
  if (ec) return std::nullopt;
  std::string path = target.string();
  // The kernel marks an executable replaced or removed since it started.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
    path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace vl::platform::desktop
