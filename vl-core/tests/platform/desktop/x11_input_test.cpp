#include "platform/desktop/linux/x11_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "x11_test_display.h"

namespace vl::platform::desktop {
namespace {

using namespace std::chrono_literals;

// Runs the X11 source on a thread of its own, recording every event.
class RecordingInput {
 public:
  RecordingInput() {
    auto installed = source_.install([this](InputEvent e) {
      std::lock_guard lock(mu_);
      events_.push_back(e);
    });
    EXPECT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
    thread_ = std::thread([this] { source_.run(); });
  }
  ~RecordingInput() {
    source_.stop();
    thread_.join();
    source_.uninstall();
  }

  // The events once none has come for a while.
  std::vector<InputEvent> settle() {
    std::size_t seen = SIZE_MAX;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(50ms);
      std::lock_guard lock(mu_);
      if (events_.size() == seen) break;
      seen = events_.size();
    }
    std::lock_guard lock(mu_);
    return std::exchange(events_, {});
  }

 private:
  X11InputSource source_;
  std::mutex mu_;
  std::vector<InputEvent> events_;
  std::thread thread_;
};

long count(const std::vector<InputEvent>& events, InputEvent kind) {
  return std::count(events.begin(), events.end(), kind);
}

class X11InputSourceTest : public ::testing::Test {
 protected:
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(dpy_.get(), XKeysymToKeycode(dpy_.get(), sym), down, CurrentTime);
    XSync(dpy_.get(), False);
  }
  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }
  void button(unsigned b) {
    XTestFakeButtonEvent(dpy_.get(), b, True, CurrentTime);
    XTestFakeButtonEvent(dpy_.get(), b, False, CurrentTime);
    XSync(dpy_.get(), False);
  }
  vl::testing::DisplayPtr dpy_ = vl::testing::open_test_display();
};

TEST_F(X11InputSourceTest, ReportsKeysButtonsWheelAndMoves) {
  ASSERT_TRUE(dpy_);
  RecordingInput input;
  tap(XK_a);
  tap(XK_b);
  button(1);
  button(3);
  button(2);
  button(4);
  button(5);
  button(8);
  XTestFakeMotionEvent(dpy_.get(), 0, 100, 100, CurrentTime);
  XTestFakeMotionEvent(dpy_.get(), 0, 200, 150, CurrentTime);
  XSync(dpy_.get(), False);

  auto events = input.settle();
  EXPECT_EQ(count(events, InputEvent::KeyDown), 2);
  EXPECT_EQ(count(events, InputEvent::KeyUp), 2);
  EXPECT_EQ(count(events, InputEvent::LeftButtonDown), 1);
  EXPECT_EQ(count(events, InputEvent::RightButtonDown), 1);
  EXPECT_EQ(count(events, InputEvent::MiddleButtonDown), 1);
  EXPECT_EQ(count(events, InputEvent::OtherButtonDown), 1);
  EXPECT_EQ(count(events, InputEvent::Wheel), 2);
  EXPECT_EQ(count(events, InputEvent::ButtonUp), 6);
  EXPECT_EQ(count(events, InputEvent::Move), 2);
}

TEST_F(X11InputSourceTest, AltCombinationsAndF10AreSystemKeys) {
  ASSERT_TRUE(dpy_);
  RecordingInput input;
  key(XK_Alt_L, true);  // Alt itself
  tap(XK_Tab);          // Alt+Tab
  key(XK_Alt_L, false);
  tap(XK_F10);
  key(XK_Control_L, true);  // Ctrl itself, then Ctrl+Alt+Delete-like combinations
  key(XK_Alt_L, true);
  tap(XK_x);
  key(XK_Alt_L, false);
  key(XK_Control_L, false);

  auto events = input.settle();
  EXPECT_EQ(count(events, InputEvent::SystemKeyDown), 3);
  EXPECT_EQ(count(events, InputEvent::KeyDown), 3);
}

TEST_F(X11InputSourceTest, AHeldKeyRepeatsAtTheServersRate) {
  ASSERT_TRUE(dpy_);
  RecordingInput input;
  // Xvfb's default: 660 ms before the first repeat, then every 40 ms.
  const auto pressed = std::chrono::steady_clock::now();
  key(XK_a, true);
  std::this_thread::sleep_for(1000ms);
  key(XK_a, false);
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - pressed)
                        .count();
  auto events = input.settle();
  const auto downs = count(events, InputEvent::KeyDown);
  // The press, then one repeat at 660 ms and one every 40 ms after it.
  EXPECT_GE(downs, 5);
  EXPECT_LE(downs, 2 + (held - 660) / 40 + 2) << "held " << held << " ms";

  // Modifiers do not repeat.
  key(XK_Shift_L, true);
  std::this_thread::sleep_for(900ms);
  key(XK_Shift_L, false);
  EXPECT_EQ(count(input.settle(), InputEvent::KeyDown), 1);
}

TEST_F(X11InputSourceTest, StopEndsRunPromptly) {
  X11InputSource source;
  ASSERT_TRUE(source.install([](InputEvent) {}).ok());
  std::thread runner([&] { source.run(); });
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  source.stop();
  runner.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  source.uninstall();
}

}  // namespace
}  // namespace vl::platform::desktop
