#pragma once

// A StatusNotifierWatcher as a desktop's panel runs it, for tests on a private session bus: it
// takes the watcher's name on a connection of its own, keeps the item that registers, and
// reads and clicks the item's exported menu (com.canonical.dbusmenu) as a host does. Its calls
// wait by turning the default main context, so an item in the same process answers too.

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tray_support.h"

namespace vl::tray {

struct MenuEntry {
  std::int32_t id = 0;
  std::string label;
  bool enabled = true;
};

// The top level of an exported menu's layout, in order.
inline std::vector<MenuEntry> menu_entries(GVariant* layout_reply) {
  std::vector<MenuEntry> entries;
  guint revision = 0;
  GVariant* layout = nullptr;
  g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &layout);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
    const gchar* label = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &label)) entry.label = label;
    gboolean enabled = TRUE;
    if (g_variant_lookup(properties, "enabled", "b", &enabled)) entry.enabled = enabled;
    entries.push_back(entry);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  return entries;
}

inline constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// A StatusNotifierWatcher as a desktop's panel runs it, on a connection of its own: it keeps
// the items that register, and calls them as a host would.
class Watcher {
 public:
  Watcher() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection_) {
      g_clear_error(&error);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{
        &Watcher::on_call, &Watcher::on_get_property, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
  }
  ~Watcher() {
    if (owner_) g_bus_unown_name(owner_);
    if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
    if (connection_) g_object_unref(connection_);
  }

  bool ready() const { return connection_ && registration_; }

  // Takes the watcher's well-known name; true once the bus gave it.
  bool own_name() {
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<Watcher*>(self)->named_ = true;
        },
        nullptr, this, nullptr);
    return pump_until([&] { return named_; });
  }

  // The item that registered: its bus name and object path.
  bool registered() const { return !item_bus_.empty(); }
  const std::string& item_bus() const { return item_bus_; }
  const std::string& item_path() const { return item_path_; }

  // Calls a method of the item's process and waits for the answer; nullptr on an error.
  GVariant* call(const std::string& path, const char* interface, const char* method,
                 GVariant* parameters, const GVariantType* reply_type) {
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
    } pending;
    g_dbus_connection_call(
        connection_, item_bus_.c_str(), path.c_str(), interface, method, parameters, reply_type,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& p = *static_cast<Pending*>(data);
          p.reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          p.done = true;
        },
        &pending);
    pump_until([&] { return pending.done; });
    return pending.reply;
  }

  // A property of the item, as a host reads it.
  GVariant* item_property(const char* name) {
    GVariant* reply =
        call(item_path_, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  std::string item_text(const char* name) {
    GVariant* value = item_property(name);
    if (!value) return "<none>";
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
  }

  // The item's menu as the host shows it: the entries of its top level, in order.
  std::vector<MenuEntry> menu() {
    const std::string path = item_text("Menu");
    GVariant* layout = call(path, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                            G_VARIANT_TYPE("(u(ia{sv}av))"));
    if (!layout) return {};
    auto entries = menu_entries(layout);
    g_variant_unref(layout);
    return entries;
  }
  // Clicks the entry, as the host does when the user picks it; true when the item took it.
  bool click(const MenuEntry& entry) {
    GVariant* reply = call(
        item_text("Menu"), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), guint32{0}), nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto& self = *static_cast<Watcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // Items name either their object path (on the caller's connection) or a bus name.
      if (service[0] == '/') {
        self.item_bus_ = sender;
        self.item_path_ = service;
      } else {
        self.item_bus_ = service;
        self.item_path_ = "/StatusNotifierItem";
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer data) {
    auto& self = *static_cast<Watcher*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    const std::string item = self.item_bus_ + self.item_path_;
    const gchar* items[] = {item.c_str(), nullptr};
    return g_variant_new_strv(items, self.registered() ? 1 : 0);
  }

  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool named_ = false;
  std::string item_bus_;
  std::string item_path_;
};

}  // namespace vl::tray
