#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vl::platform::desktop {

// The login manager's "LockedHint" of a login session, asked over D-Bus.
class LoginSessionProbe {
 public:
  struct Settings {
    // The bus to ask; nothing: the system bus.
    std::optional<std::string> bus_address;
    // The session's object; "auto" is the caller's own session.
    std::string session_path = "/org/freedesktop/login1/session/auto";
    std::chrono::milliseconds timeout{500};
  };

  LoginSessionProbe();
  explicit LoginSessionProbe(Settings settings);
  ~LoginSessionProbe();
  LoginSessionProbe(const LoginSessionProbe&) = delete;
  LoginSessionProbe& operator=(const LoginSessionProbe&) = delete;

  // Nothing when there is no bus, no login manager or no such session.
  std::optional<bool> locked();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vl::platform::desktop
