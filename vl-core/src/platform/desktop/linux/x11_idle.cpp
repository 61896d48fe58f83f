#include "platform/desktop/linux/x11_idle.h"

#include <mutex>

#include "platform/desktop/linux/x11_connection.h"

namespace vl::platform::desktop {

struct X11IdleSource::Impl {
  std::mutex mu;
  LazyX11Connection conn;
};

X11IdleSource::X11IdleSource() : impl_(std::make_unique<Impl>()) {}
X11IdleSource::~X11IdleSource() = default;

std::optional<std::uint64_t> X11IdleSource::idle_milliseconds() {
  std::lock_guard lock(impl_->mu);
  auto conn = impl_->conn.get();
  if (!conn) return std::nullopt;
  ::Display* dpy = (*conn)->get();
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(dpy, &event_base, &error_base)) return std::nullopt;
  XScreenSaverInfo info{};
  if (!XScreenSaverQueryInfo(dpy, (*conn)->root(), &info)) return std::nullopt;
  if (!(*conn)->alive()) return std::nullopt;
  return static_cast<std::uint64_t>(info.idle);
}

}  // namespace vl::platform::desktop
