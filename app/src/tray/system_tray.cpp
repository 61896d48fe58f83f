#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/env.h"
#include "tray/hosts.h"

namespace vl::tray {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr int kBusCallTimeoutMs = 2000;

// Whether GIO can reach a session bus without starting one: from the address in the
// environment or the runtime folder's socket. (Without either, GIO would launch a bus of its
// own, on which no watcher can be.)
bool session_bus_known() {
  auto& env = platform::env();
  if (auto address = env.get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
    return true;
  }
  auto runtime = env.get("XDG_RUNTIME_DIR");
  std::error_code error;
  return runtime && !runtime->empty() &&
         std::filesystem::exists(std::filesystem::path(*runtime) / "bus", error);
}

class SystemTray final : public TrayBuilder {
 public:
  TrayHost host() override {
    found_ = detect_tray_host();
    return *found_;
  }

  Status<> build(TrayIconSpec spec) override {
    switch (found_ ? *found_ : host()) {
      case TrayHost::StatusNotifier:
        return status_notifier_tray().build(std::move(spec));
      case TrayHost::XEmbed:
        return xembed_tray().build(std::move(spec));
      case TrayHost::NoTray:
        break;
    }
    return Err{std::string("there is no system tray on this desktop")};
  }

 private:
  std::optional<TrayHost> found_;
};

}  // namespace

bool status_notifier_watcher_present() {
  if (!session_bus_known()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      kBusCallTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

TrayHost detect_tray_host() {
  if (status_notifier_watcher_present()) return TrayHost::StatusNotifier;
  if (xembed_tray_present()) return TrayHost::XEmbed;
  return TrayHost::NoTray;
}

TrayBuilder& system_tray() {
  static auto* builder = new SystemTray();  // never destroyed: the icons live on
  return *builder;
}

}  // namespace vl::tray
