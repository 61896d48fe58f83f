#include <gio/gio.h>
#include <gtest/gtest.h>

// The keyring test service gives each test a private session bus on which the Secret
// Service name is owned.
TEST(KeyringService, SecretServiceNameIsOwned) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "");
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  ASSERT_NE(reply, nullptr) << (error ? error->message : "");
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  EXPECT_TRUE(owned);
  g_variant_unref(reply);
  g_object_unref(bus);
}
