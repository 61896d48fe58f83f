#include "platform/desktop/linux/x11_idle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/desktop/fake/idle.h"
#include "platform/fake/env.h"
#include "x11_test_display.h"

namespace vl::platform::desktop {
namespace {

using namespace std::chrono_literals;

TEST(X11IdleSource, GrowsWithoutInputAndResetsOnInput) {
  std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_TRUE(dpy);
  X11IdleSource source;

  XTestFakeMotionEvent(dpy.get(), 0, 10, 10, CurrentTime);
  XSync(dpy.get(), False);
  auto first = source.idle_milliseconds();
  ASSERT_TRUE(first);
  std::this_thread::sleep_for(1200ms);
  auto later = source.idle_milliseconds();
  ASSERT_TRUE(later);
  EXPECT_GE(*later, *first + 1000);

  XTestFakeKeyEvent(dpy.get(), XKeysymToKeycode(dpy.get(), 'a'), True, CurrentTime);
  XTestFakeKeyEvent(dpy.get(), XKeysymToKeycode(dpy.get(), 'a'), False, CurrentTime);
  XSync(dpy.get(), False);
  auto after_input = source.idle_milliseconds();
  ASSERT_TRUE(after_input);
  EXPECT_LT(*after_input, 500u);
}

TEST(X11IdleSource, AnswersNothingWithoutADisplay) {
  FakeEnv no_display;
  X11IdleSource source;
  EXPECT_EQ(source.idle_milliseconds(), std::nullopt);
  EXPECT_EQ(system_idle_seconds(), 0u);
}

TEST(SystemIdleSeconds, TruncatesAndFallsBackToZero) {
  FakeIdleSource fake(90'900);
  EXPECT_EQ(system_idle_seconds(), 90u);
  fake.set(999);
  EXPECT_EQ(system_idle_seconds(), 0u);
  fake.set(std::nullopt);
  EXPECT_EQ(system_idle_seconds(), 0u);
}

}  // namespace
}  // namespace vl::platform::desktop
