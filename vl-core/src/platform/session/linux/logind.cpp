// The login manager as systemd-logind offers it on D-Bus: a "delay" inhibitor for shutdown
// and sleep (a file descriptor; closing it releases the lock) and the PrepareForShutdown and
// PrepareForSleep signals.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/console.h"
#include "platform/session/login_manager.h"

namespace vl::platform {

namespace {

constexpr const char* kName = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 5000;

// What the watch shares with the signal callbacks and the answers still on their way, which
// may come after the watch has gone.
struct Core {
  GDBusConnection* bus = nullptr;
  LoginManagerWatch::Handlers handlers;
  std::mutex mu;
  int fd = -1;                   // the delay lock held, or -1
  std::uint64_t generation = 0;  // counts the locks taken
  bool closed = false;           // the watch is gone: nothing is kept or called any more

  ~Core() {
    if (bus) g_object_unref(bus);
  }

  void release(std::uint64_t which) {
    std::lock_guard guard(mu);
    if (which != generation || fd < 0) return;
    ::close(fd);
    fd = -1;
  }
};

using CorePtr = std::shared_ptr<Core>;

void delete_core_ref(gpointer data) { delete static_cast<CorePtr*>(data); }

void keep_lock(const CorePtr& core, int fd) {
  std::lock_guard guard(core->mu);
  if (core->closed || core->fd >= 0) {
    ::close(fd);
    return;
  }
  core->fd = fd;
  ++core->generation;
}

// Asks for a delay lock; the answer is kept when it comes.
void take_lock(const CorePtr& core) {
  {
    std::lock_guard guard(core->mu);
    if (core->closed || core->fd >= 0) return;
  }
  g_dbus_connection_call_with_unix_fd_list(
      core->bus, kName, kPath, kInterface, "Inhibit",
      g_variant_new("(ssss)", "shutdown:sleep", "Vantrell Desktop App",
                    "Saving the activity in progress", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CorePtr> core(static_cast<CorePtr*>(data));
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_with_unix_fd_list_finish(
            G_DBUS_CONNECTION(source), &fds, result, &error);
        if (!answer) {
          console::errf("⚠️ The login manager gave no shutdown delay: {}", error->message);
          g_error_free(error);
          return;
        }
        gint32 index = -1;
        g_variant_get(answer, "(h)", &index);
        g_variant_unref(answer);
        const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
        if (fds) g_object_unref(fds);
        if (fd >= 0) keep_lock(*core, fd);
      },
      new CorePtr(core));
}

void on_signal(const CorePtr& core, const gchar* signal, GVariant* parameters) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean starting = FALSE;
  g_variant_get(parameters, "(b)", &starting);
  if (!starting) {
    // Woken up, or the shutdown was called off: hold a lock for the next one.
    take_lock(core);
    return;
  }
  std::uint64_t which = 0;
  {
    std::lock_guard guard(core->mu);
    if (core->closed) return;
    which = core->generation;
  }
  LoginManagerWatch::Release release = [core, which] { core->release(which); };
  const bool shutdown = g_strcmp0(signal, "PrepareForShutdown") == 0;
  const auto& handler = shutdown ? core->handlers.on_shutdown : core->handlers.on_sleep;
  if (handler) {
    handler(std::move(release));
  } else {
    release();
  }
}

class Logind final : public LoginManagerWatch {
 public:
  explicit Logind(CorePtr core) : core_(std::move(core)) {
    shutdown_sub_ = subscribe("PrepareForShutdown");
    sleep_sub_ = subscribe("PrepareForSleep");
    take_lock(core_);
  }

  ~Logind() override {
    g_dbus_connection_signal_unsubscribe(core_->bus, shutdown_sub_);
    g_dbus_connection_signal_unsubscribe(core_->bus, sleep_sub_);
    std::lock_guard guard(core_->mu);
    core_->closed = true;
    if (core_->fd >= 0) ::close(core_->fd);
    core_->fd = -1;
  }

  Logind(const Logind&) = delete;
  Logind& operator=(const Logind&) = delete;

  bool holding() const override {
    std::lock_guard guard(core_->mu);
    return core_->fd >= 0;
  }

 private:
  guint subscribe(const char* member) {
    return g_dbus_connection_signal_subscribe(
        core_->bus, kName, kInterface, member, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
           GVariant* parameters,
           gpointer data) { on_signal(*static_cast<CorePtr*>(data), signal, parameters); },
        new CorePtr(core_), delete_core_ref);
  }

  CorePtr core_;
  guint shutdown_sub_ = 0;
  guint sleep_sub_ = 0;
};

bool name_has_owner(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      nullptr, &error);
  if (!answer) {
    g_error_free(error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(answer, "(b)", &owned);
  g_variant_unref(answer);
  return owned;
}

}  // namespace

std::unique_ptr<LoginManagerWatch> watch_login_manager(LoginManagerWatch::Handlers handlers,
                                                       LoginBus bus) {
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(
      bus == LoginBus::System ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    g_error_free(error);
    return nullptr;
  }
  if (!name_has_owner(connection)) {
    g_object_unref(connection);
    return nullptr;
  }
  auto core = std::make_shared<Core>();
  core->bus = connection;
  core->handlers = std::move(handlers);
  return std::make_unique<Logind>(std::move(core));
}

}  // namespace vl::platform
