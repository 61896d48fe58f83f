// The setup step: the main window, the tray, and the start-up handed to the runtime.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "rt/runtime.h"
#include "startup/setup.h"
#include "startup_support.h"

namespace vl::startup::test {
namespace {

// The start-up tasks these tests start wait at their first pause until the runtimes end.
state::Periods waiting_startup() {
  state::Periods p;
  p.startup_db_delay = 1h;
  return p;
}

class AppSetup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new World(waiting_startup()); }
  static void TearDownTestSuite() {
    rt::shutdown();
    apps_.clear();
    delete world_;
  }
  // Handles outlive the tasks that hold them: those end with the runtimes.
  static RecordingApp& new_app() { return *apps_.emplace_back(std::make_unique<RecordingApp>()); }
  static World* world_;
  static std::vector<std::unique_ptr<RecordingApp>> apps_;
};
World* AppSetup::world_ = nullptr;
std::vector<std::unique_ptr<RecordingApp>> AppSetup::apps_;

TEST_F(AppSetup, ShowsTheMainWindowWhenThereIsOneBuildsTheTrayAndStartsTheStartUp) {
  struct Case {
    bool has_main;
    std::optional<std::string> tray_error;
    std::vector<std::string> operations;
    std::vector<std::string> out;
    std::optional<std::string> show_error = std::nullopt;
    std::vector<std::string> err = {};
  };
  const std::string started = "✅ Application setup completed (deferred initialization started)";
  const Case cases[] = {
      {true, std::nullopt, {"show_window"}, {"🪟 Main window shown", started}},
      {false, std::nullopt, {}, {started}},
      {true, "no tray here", {"show_window"}, {"🪟 Main window shown"}},
      // The shell's own reason goes into the warning, and the start-up goes on.
      {true,
       std::nullopt,
       {"show_window"},
       {started},
       "the display went away",
       {"⚠️ Failed to show main window: the display went away"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.has_main);
    RecordingApp* app = &new_app();
    if (c.has_main) app->windows["main"] = {};
    app->show_error = c.show_error;
    int trays = 0;
    StartupHooks hooks;
    hooks.setup_tray = [&]() -> Status<> {
      ++trays;
      if (c.tray_error) return Err{*c.tray_error};
      return ok_unit;
    };
    console::Capture capture;
    auto result = app_setup(*app, hooks);
    EXPECT_EQ(trays, 1);
    if (c.tray_error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.tray_error);
    } else {
      EXPECT_TRUE(result);
    }
    std::vector<std::string> operations;
    for (const auto& op : app->operations())
      if (op != "has_window") operations.push_back(op);
    EXPECT_EQ(operations, c.operations);
    EXPECT_EQ(capture.out_lines(), c.out);
    EXPECT_EQ(capture.err_lines(), c.err);
    EXPECT_TRUE(app->events().empty());
    if (c.has_main && !c.show_error) {
      EXPECT_TRUE(app->windows["main"].visible);
    }
  }
}

}  // namespace
}  // namespace vl::startup::test
