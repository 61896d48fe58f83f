#include "tray/tray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/shutdown.h"
#include "config/context.h"
#include "fake_app_handle.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "state/periods.h"
#include "testing/temp_dir.h"
#include "tray_support.h"

namespace vl::tray {
namespace {

using namespace std::chrono_literals;
using commands::FakeAppHandle;
using Kind = shell::WindowEvent::Kind;
using Event = FakeAppHandle::Event;

// Keeps what it is asked to build: the icon and its menu.
class RecordingTray : public TrayBuilder {
 public:
  TrayHost host() override { return host_found; }
  Status<> build(TrayIconSpec spec) override {
    built = std::move(spec);
    if (fail) return Err{std::string(fail)};
    return ok_unit;
  }
  TrayHost host_found = TrayHost::StatusNotifier;
  std::optional<TrayIconSpec> built;
  const char* fail = nullptr;
};

class TrayHandlers : public ::testing::Test {
 protected:
  TrayHandlers() {
    app_.windows["main"] = {.visible = true};
    app_.windows["countdown"] = {};
  }

  FakeAppHandle::Window main() { return app_.windows.at("main"); }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "bin", dir_ / "share", dir_ / "tmp"};
  console::Capture console_;
  FakeAppHandle app_;
};

TEST_F(TrayHandlers, WindowEvents) {
  struct Case {
    const char* label;
    Kind kind;
    bool prevented;
    std::vector<Event> events;
    std::vector<std::string> operations;
  };
  const Case cases[] = {
      {"main", Kind::CloseRequested, true, {{"window-close-requested", "null"}}, {}},
      {"countdown", Kind::CloseRequested, true, {}, {"hide_window"}},
      {"other", Kind::CloseRequested, false, {}, {}},
      {"mains", Kind::CloseRequested, false, {}, {}},
      {"main", Kind::Focused, false, {{"timer-resync", "null"}}, {}},
      {"main", Kind::Unfocused, false, {}, {}},
      {"countdown", Kind::Focused, false, {}, {}},
      {"countdown", Kind::Destroyed, false, {}, {}},
  };
  for (const Case& c : cases) {
    FakeAppHandle app;
    app.windows["main"] = {.visible = true};
    app.windows["countdown"] = {.visible = true};
    shell::WindowEvent event{.label = c.label, .kind = c.kind};
    on_window_event(app, event);
    EXPECT_EQ(event.prevent_close, c.prevented) << c.label;
    EXPECT_EQ(app.events(), c.events) << c.label;
    EXPECT_EQ(app.operations(), c.operations) << c.label;
  }
  // Only the end of the main window runs the clean-up.
  EXPECT_FALSE(console_.contains("Window destroyed"));
  EXPECT_FALSE(console_.contains("🧹 Performing cleanup on exit..."));

  // Focusing twice resyncs twice.
  for (int i = 0; i < 2; ++i) {
    shell::WindowEvent focus{.label = "main", .kind = Kind::Focused};
    on_window_event(app_, focus);
  }
  EXPECT_EQ(app_.events(),
            (std::vector<Event>{{"timer-resync", "null"}, {"timer-resync", "null"}}));
}

TEST_F(TrayHandlers, DestroyingTheMainWindowCleansUpAndExits) {
  shell::WindowEvent event{.label = "main", .kind = Kind::Destroyed};
  on_window_event(app_, event);
  const auto lines = console_.out_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "🔄 Window destroyed - performing final cleanup...");
  EXPECT_TRUE(console_.contains("✅ Cleanup completed"));
  EXPECT_EQ(app_.exit_codes(), std::vector<int>{0});
}

TEST_F(TrayHandlers, SetupBuildsTheIconWithItsMenu) {
  RecordingTray tray;
  const std::vector<unsigned char> icon(config::kIconSize * config::kIconSize * 4, 0x7f);
  ASSERT_TRUE(setup_tray(app_, icon, tray).ok());
  ASSERT_TRUE(tray.built);
  const TrayIconSpec& spec = *tray.built;
  EXPECT_EQ(spec.width, 32);
  EXPECT_EQ(spec.height, 32);
  EXPECT_EQ(spec.rgba.data(), icon.data());
  EXPECT_EQ(spec.tooltip, "Vantrell Desktop App");
  EXPECT_TRUE(spec.menu_on_left_click);
  ASSERT_EQ(spec.menu.size(), 4u);
  const std::vector<std::tuple<std::string, std::string, bool>> expected{{"show", "Show", true},
                                                                         {"hide", "Hide", true},
                                                                         {"separator", "", false},
                                                                         {"quit", "Quit", true}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::tie(spec.menu[i].id, spec.menu[i].label, spec.menu[i].enabled), expected[i])
        << i;
  }
  EXPECT_TRUE(console_.contains("✅ System tray initialized successfully"));
  EXPECT_TRUE(app_.tray_shown()) << "a hide to the tray hides";

  // The handlers reach the application.
  spec.on_menu_event("hide");
  EXPECT_FALSE(main().visible);
  spec.on_icon_event(
      {.kind = IconEvent::Kind::Click, .button = MouseButton::Left, .state = ButtonState::Up});
  EXPECT_TRUE(main().visible);

  // A failure of the platform is the setup's.
  tray.fail = "no tray";
  auto failed = setup_tray(app_, icon, tray);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no tray");
  // An icon of another size is refused before the platform sees it.
  RecordingTray unused;
  EXPECT_FALSE(setup_tray(app_, std::span(icon).first(100), unused).ok());
  EXPECT_FALSE(unused.built);
}

TEST_F(TrayHandlers, NoIconMeansNoTray) {
  RecordingTray tray;
  EXPECT_TRUE(setup_tray(app_, {}, tray).ok());
  EXPECT_FALSE(tray.built);
  EXPECT_TRUE(console_.contains("⚠️ No default window icon found, skipping tray setup"));
}

TEST_F(TrayHandlers, WithoutATrayHostAHideToTheTrayIconifies) {
  RecordingTray tray;
  tray.host_found = TrayHost::NoTray;
  const std::vector<unsigned char> icon(config::kIconSize * config::kIconSize * 4, 0x7f);
  app_.set_tray_shown(true);
  ASSERT_TRUE(setup_tray(app_, icon, tray).ok()) << "the program runs on without a tray";
  EXPECT_FALSE(tray.built);
  EXPECT_FALSE(app_.tray_shown());
  EXPECT_FALSE(console_.contains("✅ System tray initialized successfully"));
  EXPECT_EQ(
      console_.err_lines(),
      std::vector<std::string>{
          "⚠️ No system tray on this desktop (no StatusNotifierWatcher on the session bus, "
          "no X11 system tray): hiding the main window minimises it instead"});

  EXPECT_TRUE(app_.hide_to_tray("main"));
  EXPECT_TRUE(main().visible);
  EXPECT_TRUE(main().minimized);
  // Bringing it forward again, as a second start does, undoes the iconify.
  on_second_instance(app_, {}, "");
  EXPECT_FALSE(main().minimized);
  EXPECT_TRUE(main().focused);
}

TEST_F(TrayHandlers, MenuAndIconEvents) {
  using Ops = std::vector<std::string>;
  const IconEvent left_up{
      .kind = IconEvent::Kind::Click, .button = MouseButton::Left, .state = ButtonState::Up};
  struct Case {
    const char* what;
    bool visible_before;
    std::function<void(FakeAppHandle&)> act;
    bool visible_after;
    bool focused_after;
  };
  auto menu = [](const char* id) {
    return [id](FakeAppHandle& app) { on_tray_menu_event(app, id); };
  };
  auto icon = [](IconEvent event) {
    return [event](FakeAppHandle& app) { on_tray_icon_event(app, event); };
  };
  const Case cases[] = {
      {"Show on hidden", false, menu("show"), true, true},
      {"Hide on shown", true, menu("hide"), false, false},
      {"Hide on hidden", false, menu("hide"), false, false},
      {"divider", true, menu("separator"), true, false},
      {"unknown id", false, menu("Show"), false, false},
      {"left release on shown", true, icon(left_up), false, false},
      {"left release on hidden", false, icon(left_up), true, true},
      {"left press", false,
       icon({.kind = IconEvent::Kind::Click,
             .button = MouseButton::Left,
             .state = ButtonState::Down}),
       false, false},
      {"right release", false,
       icon({.kind = IconEvent::Kind::Click,
             .button = MouseButton::Right,
             .state = ButtonState::Up}),
       false, false},
      {"middle release", true,
       icon({.kind = IconEvent::Kind::Click,
             .button = MouseButton::Middle,
             .state = ButtonState::Up}),
       true, false},
      {"double click", false, icon({.kind = IconEvent::Kind::DoubleClick}), false, false},
      {"enter", false, icon({.kind = IconEvent::Kind::Enter}), false, false},
      {"move", true, icon({.kind = IconEvent::Kind::Move}), true, false},
      {"leave", false, icon({.kind = IconEvent::Kind::Leave}), false, false},
      {"second start", false,
       [](FakeAppHandle& app) {
         on_second_instance(app, {"vantrell", "--x"}, "/home");
       },
       true, true},
  };
  for (const Case& c : cases) {
    FakeAppHandle app;
    app.windows["main"] = {.visible = c.visible_before};
    c.act(app);
    EXPECT_EQ(app.windows.at("main").visible, c.visible_after) << c.what;
    EXPECT_EQ(app.windows.at("main").focused, c.focused_after) << c.what;
    EXPECT_TRUE(app.events().empty()) << c.what;
  }

  // Show comes before focus.
  FakeAppHandle app;
  app.windows["main"] = {};
  on_tray_menu_event(app, "show");
  EXPECT_EQ(app.operations(), (Ops{"show_window", "set_focus"}));

  // A failed visibility question counts as hidden.
  FakeAppHandle unsure;
  unsure.windows["main"] = {.visible = true};
  unsure.visibility_error = "no answer";
  on_tray_icon_event(unsure, left_up);
  EXPECT_EQ(unsure.operations(), (Ops{"is_visible", "show_window", "set_focus"}));

  // Without a main window nothing is asked of the shell but whether it is there.
  FakeAppHandle empty;
  for (const char* id : {"show", "hide"}) on_tray_menu_event(empty, id);
  on_tray_icon_event(empty, left_up);
  on_second_instance(empty, {}, "");
  EXPECT_EQ(empty.operations(), Ops{});
  EXPECT_TRUE(empty.events().empty());
}

TEST_F(TrayHandlers, QuitRunsTheShutdownAndExits) {
  QuickShutdown shutdown;
  on_tray_menu_event(app_, "quit");
  // The handler returned at once; the shutdown runs on the shell's runtime.
  for (int i = 0; i < 800 && app_.exit_codes().empty(); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(app_.exit_codes(), std::vector<int>{0});
  EXPECT_TRUE(console_.contains("✅ Graceful shutdown completed"));
  EXPECT_TRUE(main().visible) << "the windows stay as they are";
}

}  // namespace
}  // namespace vl::tray
