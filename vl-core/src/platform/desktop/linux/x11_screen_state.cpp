#include "platform/desktop/linux/x11_screen_state.h"

#include <mutex>

#include "platform/desktop/linux/x11_connection.h"

namespace vl::platform::desktop {

namespace {

// Asks the server directly: the extension libraries print a warning on every call to a
// server that lacks them.
bool has_extension(::Display* dpy, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(dpy, name, &opcode, &event, &error);
}

}  // namespace

struct X11ScreenStateSource::Impl {
  explicit Impl(LoginSessionProbe::Settings login) : login(std::move(login)) {}
  std::mutex mu;
  LazyX11Connection conn;
  LoginSessionProbe login;
};

X11ScreenStateSource::X11ScreenStateSource()
    : X11ScreenStateSource(LoginSessionProbe::Settings{}) {}
X11ScreenStateSource::X11ScreenStateSource(LoginSessionProbe::Settings login)
    : impl_(std::make_unique<Impl>(std::move(login))) {}
X11ScreenStateSource::~X11ScreenStateSource() = default;

std::optional<bool> X11ScreenStateSource::session_locked() { return impl_->login.locked(); }

std::optional<bool> X11ScreenStateSource::screen_saver_active() {
  std::lock_guard lock(impl_->mu);
  auto conn = impl_->conn.get();
  if (!conn) return std::nullopt;
  ::Display* dpy = (*conn)->get();
  if (!has_extension(dpy, ScreenSaverName)) return std::nullopt;
  XScreenSaverInfo info{};
  if (!XScreenSaverQueryInfo(dpy, (*conn)->root(), &info) || !(*conn)->alive()) return std::nullopt;
  return info.state == ScreenSaverOn;
}

std::optional<DisplayPower> X11ScreenStateSource::display_power() {
  std::lock_guard lock(impl_->mu);
  auto conn = impl_->conn.get();
  if (!conn) return std::nullopt;
  ::Display* dpy = (*conn)->get();
  if (!has_extension(dpy, DPMSExtensionName)) return DisplayPower::On;
  CARD16 level = 0;
  BOOL enabled = False;
  if (!DPMSInfo(dpy, &level, &enabled) || !(*conn)->alive()) return std::nullopt;
  if (!enabled || level == DPMSModeOn) return DisplayPower::On;
  return DisplayPower::Off;  // standby, suspend and off all leave the screen dark
}

}  // namespace vl::platform::desktop
