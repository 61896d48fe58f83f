// The window shell's placement operations and the countdown on a real display: run under
// Xvfb (one 1920x1080 screen, no window manager).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "assets/embedded.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "config/context.h"
#include "json/value.h"
#include "platform/console.h"
#include "rt/runtime.h"
#include "shell/shell.h"
#include "state/cells.h"
#include "state/managed_states.h"
#include "sync_call.h"
#include "testing/temp_dir.h"

// X11 last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace vl::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using commands::MonitorArea;
using commands::PhysicalPosition;
using commands::PhysicalSize;

// Turns the GTK loop until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
  }
  return true;
}

void warp_pointer(int x, int y) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
}

// Where the window stands on the screen, read from the X server.
std::optional<PhysicalPosition> on_screen(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window))) return std::nullopt;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return PhysicalPosition{frame.x, frame.y};
}

class ShellPlacementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    context_ = new config::Context(*config::build_app_context(assets::embedded_assets()));
    shell_ = new Shell(*context_, {.data_dir = dir_->path() / "webview"});
    auto started = shell_->start();
    ASSERT_TRUE(started) << started.error();
  }
  static void TearDownTestSuite() {
    delete shell_;
    delete context_;
    delete dir_;
  }
  void TearDown() override {
    shell_->hide_window("countdown");
    pump_until([] { return !gtk_widget_get_mapped(GTK_WIDGET(countdown())); });
  }

  static GtkWindow* countdown() { return shell_->window("countdown"); }

  static testing::TempDir* dir_;
  static config::Context* context_;
  static Shell* shell_;
};

testing::TempDir* ShellPlacementTest::dir_ = nullptr;
config::Context* ShellPlacementTest::context_ = nullptr;
Shell* ShellPlacementTest::shell_ = nullptr;

TEST_F(ShellPlacementTest, CursorMonitorSizeAndPosition) {
  EXPECT_TRUE(shell_->has_window("countdown"));
  EXPECT_FALSE(shell_->has_window("nowhere"));
  EXPECT_FALSE(shell_->set_position("nowhere", {0, 0}));
  EXPECT_FALSE(shell_->outer_size("nowhere"));

  warp_pointer(1500, 300);
  EXPECT_EQ(shell_->cursor_position().value(), (PhysicalPosition{1500, 300}));

  const MonitorArea screen{{0, 0}, {1920, 1080}};
  EXPECT_EQ(shell_->monitor_from_point({1500, 300}).value(), screen);
  EXPECT_EQ(shell_->monitor_from_point({1919, 1079}).value(), screen);
  EXPECT_EQ(shell_->monitor_from_point({1920, 10}).value(), std::nullopt);
  EXPECT_EQ(shell_->monitor_from_point({-1, 10}).value(), std::nullopt);

  // Hidden, it answers the size it will have when shown.
  EXPECT_EQ(shell_->outer_size("countdown").value(), (PhysicalSize{400, 220}));

  ASSERT_TRUE(shell_->set_position("countdown", {100, 50}));
  ASSERT_TRUE(shell_->set_always_on_top("countdown", true));
  ASSERT_TRUE(shell_->show_window("countdown"));
  std::optional<PhysicalPosition> seen;
  EXPECT_TRUE(pump_until([&] {
    seen = on_screen(countdown());
    return seen == PhysicalPosition{100, 50};
  })) << (seen ? fmt::format("{},{}", seen->x, seen->y) : "not shown");
  EXPECT_EQ(shell_->outer_size("countdown").value(), (PhysicalSize{400, 220}));

  ASSERT_TRUE(shell_->center_window("countdown"));
  EXPECT_TRUE(pump_until([&] {
    seen = on_screen(countdown());
    return seen == PhysicalPosition{760, 430};
  })) << (seen ? fmt::format("{},{}", seen->x, seen->y) : "not shown");
}

TEST_F(ShellPlacementTest, AnswersCallsFromOtherThreadsThroughTheLoop) {
  warp_pointer(40, 60);
  std::optional<Result<PhysicalPosition>> cursor;
  std::optional<Result<PhysicalSize>> size;
  std::thread caller([&] {
    cursor = shell_->cursor_position();
    size = shell_->outer_size("countdown");
  });
  EXPECT_TRUE(pump_until([&] { return size.has_value(); }));
  caller.join();
  EXPECT_EQ(cursor->value(), (PhysicalPosition{40, 60}));
  EXPECT_EQ(size->value(), (PhysicalSize{400, 220}));
}

TEST_F(ShellPlacementTest, StartCountdownShowsTheWindowUnderTheCursor) {
  rt::Runtime runtime("placement", 1);
  commands::Managed managed;
  auto settings = std::make_shared<state::SettingsState>();
  settings->lock()->call_timeout = true;
  managed.manage(settings);
  commands::Dispatcher dispatcher(commands::app_command_table(), managed, *shell_, runtime);
  state::TRACKING_ACTIVE.store(true);
  console::Capture console;
  warp_pointer(900, 900);

  commands::Answer answer = commands::call_sync(dispatcher, "start_countdown", R"({"secs":20})");
  state::TRACKING_ACTIVE.store(false);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->text, R"("Countdown started")");

  std::optional<PhysicalPosition> seen;
  EXPECT_TRUE(pump_until([&] {
    seen = on_screen(countdown());
    return seen == PhysicalPosition{760, 430};
  })) << (seen ? fmt::format("{},{}", seen->x, seen->y) : "not shown");
}

}  // namespace
}  // namespace vl::shell
