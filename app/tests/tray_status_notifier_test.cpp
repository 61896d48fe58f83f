// The tray as a StatusNotifierItem on a private session bus, with a StatusNotifierWatcher of
// the test's own: the item registers with it, a host can read its icon, and the entries of its
// exported menu (com.canonical.dbusmenu) reach the tray's handlers.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "config/context.h"
#include "fake_app_handle.h"
#include "platform/console.h"
#include "status_notifier_watcher.h"
#include "testing/temp_dir.h"
#include "tray/hosts.h"
#include "tray/tray.h"
#include "tray_support.h"

namespace vl::tray {
namespace {

using namespace std::chrono_literals;

TEST(TrayStatusNotifier, ItemRegistersAndItsMenuReachesTheHandlers) {
  // The icon file goes to the runtime folder: the test's own.
  testing::TempDir runtime;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  console::Capture console;

  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  EXPECT_EQ(detect_tray_host(), TrayHost::NoTray) << "no watcher yet, no X11 tray";
  ASSERT_TRUE(watcher.own_name());
  EXPECT_EQ(detect_tray_host(), TrayHost::StatusNotifier);

  commands::FakeAppHandle app;
  app.windows["main"] = {.visible = true};
  const std::vector<unsigned char> icon(config::kIconSize * config::kIconSize * 4, 0x7f);
  ASSERT_TRUE(setup_tray(app, icon).ok());
  EXPECT_TRUE(console.contains("✅ System tray initialized successfully"));
  EXPECT_TRUE(app.tray_shown());

  ASSERT_TRUE(pump_until([&] { return watcher.registered(); })) << "the item registers";
  // The path the program registers itself when the library does not.
  EXPECT_EQ(watcher.item_path(), "/org/ayatana/NotificationItem/vantrell");
  EXPECT_EQ(watcher.item_text("Title"), "Vantrell Desktop App");
  EXPECT_EQ(watcher.item_text("Status"), "Active");
  // A host finds the icon by its name in the item's folder.
  const std::string icon_file =
      watcher.item_text("IconThemePath") + "/" + watcher.item_text("IconName") + ".png";
  GdkPixbuf* drawn = gdk_pixbuf_new_from_file(icon_file.c_str(), nullptr);
  ASSERT_TRUE(drawn) << icon_file;
  EXPECT_EQ(gdk_pixbuf_get_width(drawn), config::kIconSize);
  EXPECT_EQ(gdk_pixbuf_get_height(drawn), config::kIconSize);
  g_object_unref(drawn);

  // The menu, as the host shows it.
  const auto entries = watcher.menu();
  ASSERT_EQ(entries.size(), 4u);
  const std::vector<std::pair<std::string, bool>> expected{
      {"Show", true}, {"Hide", true}, {"", false}, {"Quit", true}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].label, expected[i].first) << i;
    EXPECT_EQ(entries[i].enabled, expected[i].second) << i;
  }

  // Hide from the host's menu hides (the tray brings it back), Show shows it again.
  ASSERT_TRUE(watcher.click(entries[1]));
  EXPECT_TRUE(pump_until([&] { return !app.windows.at("main").visible; }));
  EXPECT_FALSE(app.windows.at("main").minimized);
  ASSERT_TRUE(watcher.click(entries[0]));
  EXPECT_TRUE(pump_until([&] { return app.windows.at("main").focused; }));
  EXPECT_TRUE(app.windows.at("main").visible);

  // Quit runs the shutdown and asks the shell to exit.
  QuickShutdown shutdown;
  ASSERT_TRUE(watcher.click(entries[3]));
  EXPECT_TRUE(pump_until([&] { return !app.exit_codes().empty(); }));
  EXPECT_EQ(app.exit_codes(), std::vector<int>{0});
  EXPECT_TRUE(console.contains("✅ Graceful shutdown completed"));
}

}  // namespace
}  // namespace vl::tray
