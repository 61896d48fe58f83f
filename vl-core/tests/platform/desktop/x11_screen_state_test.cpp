#include "platform/desktop/linux/x11_screen_state.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "x11_test_display.h"

namespace vl::platform::desktop {
namespace {

TEST(X11ScreenStateSource, ForcedScreenSaverReadsAsLocked) {
  auto dpy = vl::testing::open_test_display();
  ASSERT_TRUE(dpy);
  X11ScreenStateSource source;
  EXPECT_EQ(source.screen_saver_active(), std::optional<bool>(false));
  EXPECT_FALSE(is_screen_locked());

  XForceScreenSaver(dpy.get(), ScreenSaverActive);
  XSync(dpy.get(), False);
  EXPECT_EQ(source.screen_saver_active(), std::optional<bool>(true));
  EXPECT_TRUE(is_screen_locked());

  XForceScreenSaver(dpy.get(), ScreenSaverReset);
  XSync(dpy.get(), False);
  EXPECT_EQ(source.screen_saver_active(), std::optional<bool>(false));
  EXPECT_FALSE(is_screen_locked());
}

TEST(X11ScreenStateSource, ServerWithoutPowerManagementKeepsDisplaysOn) {
  X11ScreenStateSource source;
  EXPECT_EQ(source.display_power(), std::optional<DisplayPower>(DisplayPower::On));

  console::Capture capture;
  start_display_state_watcher();
  EXPECT_TRUE(display_watcher_started());
  EXPECT_TRUE(capture.contains("✅ NATIVE: Display-state watcher started (lid/monitor power)"));
  EXPECT_FALSE(display_off());
}

}  // namespace
}  // namespace vl::platform::desktop
