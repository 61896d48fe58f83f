#include "platform/desktop/linux/login_session.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace vl::platform::desktop {
namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/auto";
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.login1.Session">
    <property name="LockedHint" type="b" access="read"/>
  </interface>
</node>)";

// A stand-in login manager on the test's private bus, serving one session's LockedHint
// from a thread of its own.
class FakeLoginManager {
 public:
  explicit FakeLoginManager(const std::string& address) {
    ctx_ = g_main_context_new();
    loop_ = g_main_loop_new(ctx_, FALSE);
    std::atomic<bool> ready{false};
    thread_ = std::thread([this, address, &ready] {
      g_main_context_push_thread_default(ctx_);
      GError* error = nullptr;
      conn_ = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      if (conn_) {
        node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {
            nullptr, &FakeLoginManager::get_property, nullptr, {}};
        g_dbus_connection_register_object(conn_, kSessionPath, node_->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        GVariant* r = g_dbus_connection_call_sync(
            conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (r) g_variant_unref(r);
      }
      g_clear_error(&error);
      ready = true;
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(ctx_);
    });
    while (!ready) std::this_thread::yield();
  }

  ~FakeLoginManager() {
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

  bool connected() const { return conn_ != nullptr; }
  void set_locked(bool locked) { locked_ = locked; }

 private:
  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError**, gpointer self) {
    if (g_strcmp0(name, "LockedHint") != 0) return nullptr;
    return g_variant_new_boolean(static_cast<FakeLoginManager*>(self)->locked_.load());
  }

  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::atomic<bool> locked_{false};
  std::thread thread_;
};

TEST(LoginSessionProbe, ReadsTheSessionsLockedHint) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(address, nullptr) << "needs the test's private bus";
  FakeLoginManager manager(address);
  ASSERT_TRUE(manager.connected());

  LoginSessionProbe probe({.bus_address = address});
  EXPECT_EQ(probe.locked(), std::optional<bool>(false));
  manager.set_locked(true);
  EXPECT_EQ(probe.locked(), std::optional<bool>(true));

  LoginSessionProbe other_session(
      {.bus_address = address, .session_path = "/org/freedesktop/login1/session/c9"});
  EXPECT_EQ(other_session.locked(), std::nullopt);
}

TEST(LoginSessionProbe, NoBusOrNoLoginManagerAnswersNothing) {
  LoginSessionProbe no_bus({.bus_address = "unix:path=/nonexistent/bus"});
  EXPECT_EQ(no_bus.locked(), std::nullopt);

  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(address, nullptr);
  LoginSessionProbe nobody_there({.bus_address = address});
  EXPECT_EQ(nobody_there.locked(), std::nullopt);
}

}  // namespace
}  // namespace vl::platform::desktop
