// The handlers on the real window shell and the GTK tray icon: run under Xvfb (no window
// manager, no tray host of its own) with a private session bus (no StatusNotifierWatcher).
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
#include "tray/hosts.h"
#include "tray/tray.h"
#include "tray_support.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace vl::tray {
namespace {

using namespace std::chrono_literals;

// A connection of the test's own that hears what clients ask of the window manager.
struct RootWatch {
  RootWatch() : display(XOpenDisplay(nullptr)) {
    if (!display) return;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
  }
  ~RootWatch() {
    if (display) XCloseDisplay(display);
  }
  // Whether the window asked to be iconified (ICCCM WM_CHANGE_STATE to IconicState).
  bool iconify_asked(Window window) {
    const Atom change_state = XInternAtom(display, "WM_CHANGE_STATE", False);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == change_state &&
          event.xclient.window == window && event.xclient.data.l[0] == IconicState) {
        asked = true;
      }
    }
    return asked;
  }
  Display* display;
  bool asked = false;
};

// An X11 system tray as far as finding one goes: the owner of the screen's tray selection.
struct TraySelectionOwner {
  TraySelectionOwner() : display(XOpenDisplay(nullptr)) {
    if (!display) return;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, name.c_str(), False), window, CurrentTime);
    XSync(display, False);
  }
  ~TraySelectionOwner() {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  Display* display;
  Window window = 0;
};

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

  // No watcher and no X11 tray: no icon, a warning, and a hide to the tray iconifies the
  // window (the request a window manager acts on goes to the root window) and keeps it shown.
  EXPECT_EQ(detect_tray_host(), TrayHost::NoTray);
  shell.set_tray_shown(true);
  ASSERT_TRUE(setup_tray(shell, context->icon).ok());
  EXPECT_FALSE(shell.tray_shown());
  EXPECT_TRUE(console.contains("⚠️ No system tray on this desktop"));
  EXPECT_FALSE(console.contains("✅ System tray initialized successfully"));
  {
    RootWatch root;
    ASSERT_TRUE(root.display);
    GdkWindow* gdk_main = gtk_widget_get_window(GTK_WIDGET(main));
    ASSERT_TRUE(pump_until([&] { return gdk_main && gdk_window_is_visible(gdk_main); }));
    EXPECT_TRUE(shell.hide_to_tray("main"));
    EXPECT_TRUE(pump_until([&] { return root.iconify_asked(gdk_x11_window_get_xid(gdk_main)); }));
    EXPECT_TRUE(shell.is_visible("main").value_or(false)) << "iconified, not hidden";
  }

  // An X11 system tray (the selection's owner) takes a GTK status icon; a hide then hides.
  {
    TraySelectionOwner owner;
    ASSERT_TRUE(owner.display);
    EXPECT_EQ(detect_tray_host(), TrayHost::XEmbed);
    ASSERT_TRUE(setup_tray(shell, context->icon).ok());
    EXPECT_TRUE(shell.tray_shown());
    EXPECT_TRUE(console.contains("✅ System tray initialized successfully"));
    EXPECT_TRUE(shell.hide_to_tray("main"));
    EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(main)); }));
  }
  EXPECT_EQ(detect_tray_host(), TrayHost::NoTray) << "the owner went";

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
