#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../bus_object.h"
#include "platform/session/login_manager.h"
#include "testing/main_context.h"

namespace vl::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg name="what" type="s" direction="in"/>
      <arg name="who" type="s" direction="in"/>
      <arg name="why" type="s" direction="in"/>
      <arg name="mode" type="s" direction="in"/>
      <arg name="fd" type="h" direction="out"/>
    </method>
  </interface>
</node>)";

// A stand-in login manager on the test's private bus. Each lock it hands out is the writing
// end of a pipe: the lock is released when the reading end it keeps sees the other end closed.
class FakeLogind {
 public:
  FakeLogind() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    object_.emplace(address ? address : "", "org.freedesktop.login1", kPath, kIntrospection,
                    &kVtable, this);
    g_free(address);
  }

  ~FakeLogind() {
    object_.reset();
    for (int fd : locks_) ::close(fd);
  }

  bool connected() const { return object_->connected(); }

  void emit(const char* signal, bool starting) {
    g_dbus_connection_emit_signal(object_->connection(), nullptr, kPath, kInterface, signal,
                                  g_variant_new("(b)", starting), nullptr);
    g_dbus_connection_flush_sync(object_->connection(), nullptr, nullptr);
  }

  // The arguments of each Inhibit call.
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Whether lock `i` (in the order handed out) is still held.
  bool held(std::size_t i) {
    std::lock_guard lock(mu_);
    if (i >= locks_.size()) return false;
    pollfd p{locks_[i], POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<FakeLogind*>(data);
    if (g_strcmp0(method, "Inhibit") != 0) return;
    const gchar *what, *who, *why, *mode;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    GUnixFDList* list = g_unix_fd_list_new();
    const int index = g_unix_fd_list_append(list, fds[1], nullptr);
    ::close(fds[1]);
    {
      std::lock_guard lock(self->mu_);
      self->calls_.push_back(std::string(what) + "|" + mode);
      self->locks_.push_back(fds[0]);
    }
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index),
                                                            list);
    g_object_unref(list);
  }

  static constexpr GDBusInterfaceVTable kVtable = {&FakeLogind::on_call, nullptr, nullptr, {}};

  std::optional<test::BusObject> object_;
  std::mutex mu_;
  std::vector<std::string> calls_;
  std::vector<int> locks_;
};

using testing::turn_main_context_until;

TEST(Logind, WithoutALoginManagerThereIsNoWatch) {
  EXPECT_EQ(watch_login_manager({}, LoginBus::Session), nullptr);
}

TEST(Logind, HoldsADelayLockAndReleasesItOnlyWhenTheProgramHasDoneItsPart) {
  FakeLogind logind;
  ASSERT_TRUE(logind.connected());
  std::vector<LoginManagerWatch::Release> sleeps;
  int shutdowns = 0;
  auto watch = watch_login_manager(
      {.on_shutdown = [&](LoginManagerWatch::Release) { ++shutdowns; },
       .on_sleep = [&](LoginManagerWatch::Release release) { sleeps.push_back(release); }},
      LoginBus::Session);
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(turn_main_context_until([&] { return watch->holding(); }));
  EXPECT_EQ(logind.calls(), std::vector<std::string>{"shutdown:sleep|delay"});
  EXPECT_TRUE(logind.held(0));

  // Sleep: the lock stays until the program releases it.
  logind.emit("PrepareForSleep", true);
  ASSERT_TRUE(turn_main_context_until([&] { return sleeps.size() == 1; }));
  turn_main_context_until([] { return false; }, 200ms);
  EXPECT_TRUE(logind.held(0));
  sleeps[0]();
  EXPECT_FALSE(watch->holding());
  EXPECT_TRUE(turn_main_context_until([&] { return !logind.held(0); }));
  sleeps[0]();  // a second release does nothing

  // Awake again: a new lock.
  logind.emit("PrepareForSleep", false);
  ASSERT_TRUE(turn_main_context_until([&] { return watch->holding() && logind.held(1); }));
  EXPECT_EQ(logind.calls().size(), 2u);

  // Shutdown: the program is told; the lock is kept until the watch goes with the process.
  logind.emit("PrepareForShutdown", true);
  ASSERT_TRUE(turn_main_context_until([&] { return shutdowns == 1; }));
  turn_main_context_until([] { return false; }, 200ms);
  EXPECT_TRUE(logind.held(1));
  watch.reset();
  EXPECT_TRUE(turn_main_context_until([&] { return !logind.held(1); }));
}

}  // namespace
}  // namespace vl::platform
