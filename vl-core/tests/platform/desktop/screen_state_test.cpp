#include "platform/desktop/screen_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/console.h"
#include "platform/desktop/fake/screen_state.h"

namespace vl::platform::desktop {
namespace {

using namespace std::chrono_literals;

constexpr auto kOff =
    "🖥️ NATIVE: Display off (lid closed / monitor asleep) — pausing tracking";
constexpr auto kOn = "🖥️ NATIVE: Display on — resuming tracking";

class ScreenStateTest : public ::testing::Test {
 protected:
  void TearDown() override {
    console::Capture quiet;
    note_display_power(DisplayPower::On);
  }
  FakeScreenStateSource fake_;
};

TEST_F(ScreenStateTest, DisplayReadingsPrintOnlyOnChangeAndDimmedCountsAsOn) {
  console::Capture capture;
  note_display_power(DisplayPower::On);
  note_display_power(DisplayPower::Dimmed);
  EXPECT_FALSE(display_off());
  note_display_power(DisplayPower::Off);
  note_display_power(DisplayPower::Off);
  EXPECT_TRUE(display_off());
  note_display_power(DisplayPower::Dimmed);
  EXPECT_FALSE(display_off());
  EXPECT_EQ(capture.out_lines(), (std::vector<std::string>{kOff, kOn}));
}

TEST_F(ScreenStateTest, LockedWhenTheSaverShowsTheSessionIsLockedOrTheDisplayIsOff) {
  struct Case {
    std::optional<bool> saver;
    std::optional<bool> session;
    DisplayPower power;
    bool locked;
  };
  const std::optional<bool> unknown;
  const Case cases[] = {
      {false, false, DisplayPower::On, false},     {true, false, DisplayPower::On, true},
      {false, true, DisplayPower::On, true},       {false, false, DisplayPower::Off, true},
      {unknown, unknown, DisplayPower::On, false}, {unknown, true, DisplayPower::On, true},
      {unknown, unknown, DisplayPower::Off, true},
  };
  console::Capture quiet;
  auto text = [](std::optional<bool> b) { return b ? (*b ? "yes" : "no") : "unknown"; };
  for (const auto& c : cases) {
    fake_.set_screen_saver(c.saver);
    fake_.set_session_locked(c.session);
    note_display_power(c.power);
    EXPECT_EQ(is_screen_locked(), c.locked)
        << "saver " << text(c.saver) << ", session locked " << text(c.session) << ", display "
        << (c.power == DisplayPower::Off ? "off" : "on");
  }
}

TEST_F(ScreenStateTest, WatcherFollowsThePowerAndTreatsAFailedReadingAsOn) {
  console::Capture capture;
  {
    DisplayStateWatcher watcher(fake_, 5ms);
    fake_.set_display_power(DisplayPower::Off);
    for (int i = 0; i < 200 && !display_off(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(display_off());
    fake_.set_display_power(std::nullopt);
    for (int i = 0; i < 200 && display_off(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(display_off());
  }
  const int readings = fake_.power_readings();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(fake_.power_readings(), readings) << "the watcher stopped with its object";
  EXPECT_EQ(capture.out_lines(), (std::vector<std::string>{kOff, kOn}));
}

TEST_F(ScreenStateTest, WatcherWithoutADisplayWarnsAndCanBeStartedAgain) {
  console::Capture capture;
  fake_.set_display_power(std::nullopt);
  start_display_state_watcher();
  EXPECT_FALSE(display_watcher_started());
  EXPECT_EQ(
      capture.err_lines(),
      (std::vector<std::string>{
          "⚠️ NATIVE: display-state watcher window failed — lid/display pause disabled"}));
  start_display_state_watcher();
  EXPECT_EQ(fake_.power_readings(), 2) << "a later start tries again";
  EXPECT_FALSE(display_watcher_started());
}

}  // namespace
}  // namespace vl::platform::desktop
