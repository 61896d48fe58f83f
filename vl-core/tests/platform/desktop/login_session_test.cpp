#include "platform/desktop/linux/login_session.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "../bus_object.h"

namespace vl::platform::desktop {
namespace {

constexpr const char* kSessionPath = "/org/freedesktop/login1/session/auto";
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.login1.Session">
    <property name="LockedHint" type="b" access="read"/>
  </interface>
</node>)";

// A stand-in login manager on the test's private bus, serving one session's LockedHint.
class FakeLoginManager {
 public:
  explicit FakeLoginManager(const std::string& address)
      : object_(address, "org.freedesktop.login1", kSessionPath, kIntrospection, &kVtable, this) {}

  bool connected() const { return object_.connected(); }
  void set_locked(bool locked) { locked_ = locked; }

 private:
  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError**, gpointer self) {
    if (g_strcmp0(name, "LockedHint") != 0) return nullptr;
    return g_variant_new_boolean(static_cast<FakeLoginManager*>(self)->locked_.load());
  }
  static constexpr GDBusInterfaceVTable kVtable = {
      nullptr, &FakeLoginManager::get_property, nullptr, {}};

  std::atomic<bool> locked_{false};
  test::BusObject object_;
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
