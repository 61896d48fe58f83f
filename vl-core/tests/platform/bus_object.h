#pragma once

// A stand-in for a system service in tests: one object served under a well-known name on a
// D-Bus bus (the test's private one), from a thread of its own with its own main context.

#include <gio/gio.h>

#include <atomic>
#include <string>
#include <thread>

namespace vl::platform::test {

class BusObject {
 public:
  // Serves the first interface of `introspection` at `path` with `vtable`, whose calls get
  // `user_data`, and takes `name`.
  BusObject(const std::string& address, const char* name, const char* path,
            const char* introspection, const GDBusInterfaceVTable* vtable, gpointer user_data) {
    ctx_ = g_main_context_new();
    loop_ = g_main_loop_new(ctx_, FALSE);
    std::atomic<bool> ready{false};
    thread_ = std::thread([&] {
      g_main_context_push_thread_default(ctx_);
      conn_ = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      if (conn_) {
        node_ = g_dbus_node_info_new_for_xml(introspection, nullptr);
        g_dbus_connection_register_object(conn_, path, node_->interfaces[0], vtable, user_data,
                                          nullptr, nullptr);
        GVariant* r = g_dbus_connection_call_sync(
            conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (r) g_variant_unref(r);
      }
      ready = true;
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(ctx_);
    });
    while (!ready) std::this_thread::yield();
  }

  ~BusObject() {
    g_main_loop_quit(loop_);
    thread_.join();
    if (conn_) {
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    if (node_) g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
  }

  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

  bool connected() const { return conn_ != nullptr; }
  GDBusConnection* connection() const { return conn_; }

 private:
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::thread thread_;
};

}  // namespace vl::platform::test
