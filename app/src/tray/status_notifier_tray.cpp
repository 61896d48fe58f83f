#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tray/gtk_parts.h"
#include "tray/hosts.h"

// The tray icon as a StatusNotifierItem: libayatana-appindicator publishes the item and
// exports its GtkMenu over D-Bus (com.canonical.dbusmenu); the desktop's tray host draws both
// and opens the menu on a click. Clicks on the icon itself never reach the program.

namespace vl::tray {
namespace {

constexpr const char* kIndicatorId = "vantrell";
// Where the library exports an item of that id.
constexpr const char* kItemPath = "/org/ayatana/NotificationItem/vantrell";
constexpr const char* kIconName = "vantrell-tray";
constexpr guint kRegistrationCheckMs = 500;
constexpr int kRegistrationChecks = 60;

// Hosts read the icon by name from a folder: the image goes to the user's private runtime
// folder, replaced in one step so a host never reads half a file.
Result<std::string> write_icon_file(const TrayIconSpec& spec) {
  std::unique_ptr<gchar, decltype(&g_free)> folder(
      g_build_filename(g_get_user_runtime_dir(), "vantrell", nullptr), &g_free);
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return Err{std::string("failed to create the tray icon's folder")};
  }
  const std::string file = std::string(folder.get()) + "/" + kIconName + ".png";
  const std::string part = file + "." + std::to_string(getpid());
  GdkPixbuf* pixbuf = icon_pixbuf(spec);
  if (!pixbuf) return Err{std::string("failed to create the tray icon image")};
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(pixbuf, part.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string message =
        std::string("failed to write the tray icon: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    g_unlink(part.c_str());
    return Err{std::move(message)};
  }
  if (g_rename(part.c_str(), file.c_str()) != 0) {
    g_unlink(part.c_str());
    return Err{std::string("failed to write the tray icon")};
  }
  return std::string(folder.get());
}

// One item with its menu; lives for the rest of the process, as the item does.
struct StatusNotifierIcon {
  std::unique_ptr<GtkTrayMenu> menu;
  AppIndicator* indicator = nullptr;
  // The registration check below.
  int checks_left = kRegistrationChecks;
  bool asking = false;
  bool registered = false;
};

// The library gets its bus connection and watches the watcher's name at the same time; when
// the name shows up first, it exports the item but never registers it with the watcher, and
// the desktop shows nothing. So until the library says it reached the watcher, a check every
// half second waits for the item to answer on the bus and then registers it itself.
void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  auto& item = *static_cast<StatusNotifierIcon*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  item.asking = false;
  if (reply) {
    item.registered = true;
    g_variant_unref(reply);
  }
}

void on_item_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto& item = *static_cast<StatusNotifierIcon*>(data);
  auto* bus = G_DBUS_CONNECTION(source);
  GVariant* reply = g_dbus_connection_call_finish(bus, result, nullptr);
  if (!reply) {
    item.asking = false;
    return;
  }
  g_variant_unref(reply);
  g_dbus_connection_call(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                         g_variant_new("(s)", kItemPath), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, &on_registered, &item);
}

gboolean check_registration(gpointer data) {
  auto& item = *static_cast<StatusNotifierIcon*>(data);
  gboolean connected = FALSE;
  g_object_get(item.indicator, "connected", &connected, nullptr);
  if (connected || item.registered || --item.checks_left < 0) return G_SOURCE_REMOVE;
  if (item.asking) return G_SOURCE_CONTINUE;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return G_SOURCE_CONTINUE;
  item.asking = true;
  g_dbus_connection_call(bus, g_dbus_connection_get_unique_name(bus), kItemPath,
                         "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &on_item_answered, &item);
  g_object_unref(bus);
  return G_SOURCE_CONTINUE;
}

class StatusNotifierBuilder final : public TrayBuilder {
 public:
  TrayHost host() override {
    return status_notifier_watcher_present() ? TrayHost::StatusNotifier : TrayHost::NoTray;
  }

  Status<> build(TrayIconSpec spec) override {
    if (auto pixels = check_icon_pixels(spec); !pixels) return pixels;
    auto folder = write_icon_file(spec);
    if (!folder) return Err{folder.error()};
    auto item = std::make_unique<StatusNotifierIcon>();
    auto menu = GtkTrayMenu::build(spec.menu, std::move(spec.on_menu_event));
    if (!menu) return Err{menu.error()};
    item->menu = std::move(*menu);
    item->indicator = app_indicator_new_with_path(
        kIndicatorId, kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder->c_str());
    if (!item->indicator) return Err{std::string("failed to create the tray icon")};
    app_indicator_set_icon_full(item->indicator, kIconName, spec.tooltip.c_str());
    // Hosts show the title as the icon's tooltip.
    app_indicator_set_title(item->indicator, spec.tooltip.c_str());
    app_indicator_set_menu(item->indicator, item->menu->menu());
    app_indicator_set_status(item->indicator, APP_INDICATOR_STATUS_ACTIVE);
    g_timeout_add(kRegistrationCheckMs, &check_registration, item.get());
    // Kept for the rest of the process.
    items_.push_back(std::move(item));
    return ok_unit;
  }

 private:
  std::vector<std::unique_ptr<StatusNotifierIcon>> items_;
};

}  // namespace

TrayBuilder& status_notifier_tray() {
  static auto* builder = new StatusNotifierBuilder();  // never destroyed: the items live on
  return *builder;
}

}  // namespace vl::tray
