#include "platform/desktop/linux/login_session.h"

#include <gio/gio.h>

#include <mutex>

namespace vl::platform::desktop {

struct LoginSessionProbe::Impl {
  Settings settings;
  std::mutex mu;
  GDBusConnection* conn = nullptr;

  ~Impl() { drop(); }

  void drop() {
    if (!conn) return;
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
    conn = nullptr;
  }

  bool connect() {
    if (conn && !g_dbus_connection_is_closed(conn)) return true;
    drop();
    GError* error = nullptr;
    gchar* address = settings.bus_address
                         ? g_strdup(settings.bus_address->c_str())
                         : g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
      g_clear_error(&error);
      return false;
    }
    conn = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    g_clear_error(&error);
    if (!conn) return false;
    g_dbus_connection_set_exit_on_close(conn, FALSE);
    return true;
  }
};

LoginSessionProbe::LoginSessionProbe() : LoginSessionProbe(Settings{}) {}

LoginSessionProbe::LoginSessionProbe(Settings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

LoginSessionProbe::~LoginSessionProbe() = default;

std::optional<bool> LoginSessionProbe::locked() {
  std::lock_guard lock(impl_->mu);
  if (!impl_->connect()) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      impl_->conn, "org.freedesktop.login1", impl_->settings.session_path.c_str(),
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(impl_->settings.timeout.count()), nullptr,
      &error);
  if (!reply) {
    g_clear_error(&error);
    if (g_dbus_connection_is_closed(impl_->conn)) impl_->drop();
    return std::nullopt;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<bool> answer;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    answer = g_variant_get_boolean(value) != FALSE;
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  return answer;
}

}  // namespace vl::platform::desktop
