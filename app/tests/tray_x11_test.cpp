// The handlers on the real window shell and the GTK tray icon: run under Xvfb (no window
// manager, no tray host).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "assets/embedded.h"
#include "config/context.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "shell/shell.h"
#include "testing/temp_dir.h"
#include "tray/tray.h"

namespace vl::tray {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(TrayOnX11, HandlersDriveTheShellsWindows) {
  testing::TempDir dir;
  platform::FakePaths paths(dir / "bin", dir / "share", dir / "tmp");
  console::Capture console;
  auto context = config::build_app_context(assets::embedded_assets());
  ASSERT_TRUE(context.ok());
  shell::Shell shell(*context, {.data_dir = dir / "webview"});
  shell.set_window_event_handler([&](shell::WindowEvent& e) { on_window_event(shell, e); });
  ASSERT_TRUE(shell.start().ok());
  GtkWindow* main = shell.window("main");
  GtkWindow* countdown = shell.window("countdown");
  ASSERT_TRUE(main && countdown);

  // The visibility question and focus.
  EXPECT_TRUE(pump_until([&] { return shell.is_visible("main").value_or(false); }));
  EXPECT_FALSE(shell.is_visible("countdown").value());
  EXPECT_FALSE(shell.is_visible("nowhere").ok());
  EXPECT_FALSE(shell.set_focus("nowhere"));
  EXPECT_TRUE(shell.set_focus("main"));

  // The tray toggles the main window.
  on_tray_icon_event(
      shell,
      {.kind = IconEvent::Kind::Click, .button = MouseButton::Left, .state = ButtonState::Up});
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(main)); }));
  on_tray_menu_event(shell, "show");
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_visible(GTK_WIDGET(main)) == TRUE; }));

  // Closing the main window is refused; closing the countdown hides it and keeps it.
  ASSERT_TRUE(shell.show_window("countdown"));
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_visible(GTK_WIDGET(countdown)) == TRUE; }));
  gtk_window_close(main);
  gtk_window_close(countdown);
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(countdown)); }));
  EXPECT_EQ(shell.window("main"), main);
  EXPECT_EQ(shell.window("countdown"), countdown);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main)));
  EXPECT_FALSE(console.contains("Window destroyed"));

  // The tray icon builds without a tray host; the icon waits for one.
  EXPECT_TRUE(setup_tray(shell, context->icon).ok());
  EXPECT_TRUE(console.contains("✅ System tray initialized successfully"));

  // An exit request ends the loop with its code.
  shell.request_exit(0);
  shell.run();
  EXPECT_EQ(shell.exit_code(), 0);
  std::thread other([&] { shell.request_exit(3); });
  other.join();
  shell.run();
  EXPECT_EQ(shell.exit_code(), 3);
}

}  // namespace
}  // namespace vl::tray
