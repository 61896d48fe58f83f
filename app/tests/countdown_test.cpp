#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/mod.h"
#include "commands/table.h"
#include "commands/tracking.h"
#include "fake_app_handle.h"
#include "json/value.h"
#include "platform/console.h"
#include "rt/runtime.h"
#include "state/cells.h"
#include "state/managed_states.h"
#include "sync_call.h"

namespace vl::commands {
namespace {

using Lines = std::vector<std::string>;
using Ops = std::vector<std::string>;

// The application's table over a fake application handle, called as the page calls it.
class CountdownTest : public ::testing::Test {
 protected:
  CountdownTest()
      : runtime_("countdown", 1), dispatcher_(app_command_table(), managed_, app_, runtime_) {
    managed_.manage(settings_);
  }
  ~CountdownTest() override {
    state::TRACKING_ACTIVE.store(false);
    state::TRACKING_PAUSED.store(false);
  }

  Answer call(const char* command, const char* args = "{}") {
    return call_sync(dispatcher_, command, args);
  }

  void set_call_timeout(bool on) { settings_->lock()->call_timeout = on; }

  // Two monitors side by side, the cursor on the second.
  void two_monitors() {
    app_.monitors = {{{0, 0}, {1920, 1080}}, {{1920, 0}, {2560, 1440}}};
    app_.cursor = PhysicalPosition{3000, 700};
  }

  rt::Runtime runtime_;
  Managed managed_;
  FakeAppHandle app_;
  std::shared_ptr<state::SettingsState> settings_ = std::make_shared<state::SettingsState>();
  Dispatcher dispatcher_;
  console::Capture console_;
};

TEST_F(CountdownTest, TheFirstReasonNotToCountDownWins) {
  struct Case {
    const char* name;
    bool call_timeout;
    bool tracking;
    bool paused;
    bool window;
    Answer answer;
    Lines lines;
  };
  const Case cases[] = {
      {"disabled while tracking runs",
       false,
       true,
       false,
       true,
       json_text(std::string("Countdown disabled")),
       {"⏭️ Countdown skipped — callTimeout is disabled"}},
      {"disabled before not tracking",
       false,
       false,
       true,
       false,
       json_text(std::string("Countdown disabled")),
       {"⏭️ Countdown skipped — callTimeout is disabled"}},
      {"not tracking before paused",
       true,
       false,
       true,
       true,
       json_text(std::string("Countdown skipped: not tracking")),
       {"⏭️ Countdown skipped — tracking not active"}},
      {"paused",
       true,
       true,
       true,
       true,
       json_text(std::string("Countdown skipped: on break")),
       {"⏭️ Countdown skipped — break in progress"}},
      {"no window", true, true, false, false, Err{std::string("Countdown window not found")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAppHandle app;
    if (c.window) app.windows["countdown"] = {};
    Dispatcher dispatcher(app_command_table(), managed_, app, runtime_);
    set_call_timeout(c.call_timeout);
    state::TRACKING_ACTIVE.store(c.tracking);
    state::TRACKING_PAUSED.store(c.paused);
    console_.clear();

    Answer answer = call_sync(dispatcher, "start_countdown", R"({"secs":30})");
    if (c.answer) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer.value(), c.answer.value());
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.answer.error());
    }
    EXPECT_EQ(console_.out_lines(), c.lines);
    // Nothing was placed, shown or announced.
    EXPECT_TRUE(app.events().empty());
    EXPECT_TRUE(app.operations().empty()) << app.operations().front();
  }
}

TEST_F(CountdownTest, StartsOnTopCentredUnderTheCursorThenAnnounces) {
  app_.windows["countdown"] = {};
  two_monitors();
  set_call_timeout(true);
  state::TRACKING_ACTIVE.store(true);

  auto answer = call("start_countdown", R"({"secs":45})");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->text, R"("Countdown started")");

  EXPECT_EQ(app_.operations(), (Ops{"set_always_on_top", "cursor_position", "monitor_from_point",
                                    "outer_size", "set_position", "show_window"}));
  const FakeAppHandle::Window& window = app_.windows.at("countdown");
  EXPECT_TRUE(window.on_top);
  EXPECT_TRUE(window.visible);
  // Centred on the second monitor: 1920 + (2560 - 400) / 2, (1440 - 220) / 2.
  EXPECT_EQ(window.position, (PhysicalPosition{3000, 610}));
  EXPECT_EQ(app_.events(), (std::vector<FakeAppHandle::Event>{{"start-countdown", "45"}}));
  EXPECT_TRUE(console_.lines().empty());
}

TEST_F(CountdownTest, WindowFailuresDoNotChangeTheAnswer) {
  app_.windows["countdown"] = {};
  two_monitors();
  app_.placement_error = "the window manager refused";
  set_call_timeout(true);
  state::TRACKING_ACTIVE.store(true);

  auto answer = call("start_countdown", R"({"secs":5})");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->text, R"("Countdown started")");
  EXPECT_EQ(app_.events(), (std::vector<FakeAppHandle::Event>{{"start-countdown", "5"}}));
}

TEST_F(CountdownTest, SecsIsRequiredAndWhole) {
  app_.windows["countdown"] = {};
  set_call_timeout(true);
  state::TRACKING_ACTIVE.store(true);
  for (const char* args : {"{}", R"({"secs":-1})", R"({"secs":"30"})"}) {
    SCOPED_TRACE(args);
    auto answer = call("start_countdown", args);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("invalid args `secs` for command `start_countdown`: "))
        << answer.error();
  }
  EXPECT_TRUE(app_.operations().empty());
}

TEST(CountdownCentring, OnTheMonitorUnderTheCursorElseTheShellCentres) {
  const std::vector<MonitorArea> monitors = {
      {{0, 0}, {1920, 1080}},
      {{1920, -200}, {1280, 1024}},  // right of the first, its top above it
      {{-1024, 0}, {1024, 768}},     // left of the first
  };
  struct Case {
    const char* name;
    Result<PhysicalPosition> cursor;
    Result<PhysicalSize> size;
    std::optional<PhysicalPosition> position;  // none: the shell's own centring
  };
  const Case cases[] = {
      {"first monitor", PhysicalPosition{10, 10}, PhysicalSize{400, 220},
       PhysicalPosition{760, 430}},
      {"monitor above the origin", PhysicalPosition{2000, -100}, PhysicalSize{400, 220},
       PhysicalPosition{2360, 202}},
      {"monitor left of the origin", PhysicalPosition{-1, 767}, PhysicalSize{400, 220},
       PhysicalPosition{-712, 274}},
      // Larger than the monitor: left of and above it, the odd halves truncated toward zero.
      {"window larger than the monitor", PhysicalPosition{-500, 5}, PhysicalSize{1325, 1001},
       PhysicalPosition{-1024 - 150, -116}},
      {"no cursor", Err{std::string("no pointer")}, PhysicalSize{400, 220}, std::nullopt},
      {"cursor outside every monitor", PhysicalPosition{-1025, 0}, PhysicalSize{400, 220},
       std::nullopt},
      {"no window size", PhysicalPosition{10, 10}, Err{std::string("unmapped")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAppHandle app;
    app.monitors = monitors;
    app.cursor = c.cursor;
    app.windows["countdown"].size = c.size;
    center_countdown_window(app);
    const FakeAppHandle::Window& window = app.windows.at("countdown");
    EXPECT_EQ(window.position, c.position);
    EXPECT_EQ(window.centred, !c.position.has_value());
  }
}

TEST_F(CountdownTest, HideNeedsTheWindowOnly) {
  EXPECT_EQ(call("hide_countdown").error(), "Countdown window not found");

  app_.windows["countdown"] = {};  // already hidden
  auto hidden = call("hide_countdown");
  ASSERT_TRUE(hidden) << hidden.error();
  EXPECT_EQ(hidden->text, "null");

  app_.windows["countdown"].visible = true;
  ASSERT_TRUE(call("hide_countdown"));
  EXPECT_FALSE(app_.windows.at("countdown").visible);
  EXPECT_TRUE(app_.events().empty());
}

}  // namespace
}  // namespace vl::commands
