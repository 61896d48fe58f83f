#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/autostart.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "fake_app_handle.h"
#include "platform/boot_time.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "sync_call.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SystemCommands : public ::testing::Test {
 protected:
  SystemCommands() : runtime_("system-commands", 2) {
    managed_.manage<AutostartManager>(autostart_);
  }

  std::string call(std::string command, std::string_view args = "{}") {
    return answer_text(call_and_wait(dispatcher_, std::move(command), args));
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "exe", dir_ / "data", dir_ / "tmp", dir_ / "config"};
  fs::path entry_ = dir_ / "config" / "autostart" / "com.vantrell.app.desktop";
  std::shared_ptr<XdgAutostart> autostart_ =
      std::make_shared<XdgAutostart>("com.vantrell.app", "Vantrell", "/opt/Van trell/bin/vantrell");
  rt::Runtime runtime_;
  Managed managed_;
  FakeAppHandle app_;
  Dispatcher dispatcher_{app_command_table(), managed_, app_, runtime_};
};

TEST_F(SystemCommands, AutostartEntryComesAndGoes) {
  EXPECT_EQ(call("is_autostart_enabled"), "false");
  EXPECT_EQ(call("disable_autostart"), R"("Autostart disabled successfully")")
      << "switching off what is off succeeds";

  EXPECT_EQ(call("enable_autostart"), R"("Autostart enabled successfully")");
  EXPECT_EQ(call("is_autostart_enabled"), "true");
  EXPECT_EQ(testing::TempDir::read(entry_),
            "[Desktop Entry]\nType=Application\nName=Vantrell\n"
            "Exec=\"/opt/Van trell/bin/vantrell\"\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(fs::status(entry_.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(call("enable_autostart"), R"("Autostart enabled successfully")") << "again";

  EXPECT_EQ(call("disable_autostart"), R"("Autostart disabled successfully")");
  EXPECT_FALSE(fs::exists(entry_));
  EXPECT_EQ(call("is_autostart_enabled"), "false");
}

TEST_F(SystemCommands, AutostartEntrySwitchedOffByTheDesktopCountsAsOff) {
  for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    dir_.write("config/autostart/com.vantrell.app.desktop",
               std::string("[Desktop Entry]\nType=Application\nExec=vantrell\n") + off + "\n");
    EXPECT_EQ(call("is_autostart_enabled"), "false") << off;
    EXPECT_EQ(call("enable_autostart"), R"("Autostart enabled successfully")");
    EXPECT_EQ(call("is_autostart_enabled"), "true") << "enabling rewrites it: " << off;
  }
}

// A path cannot add arguments, expand variables or start a new line of the entry.
TEST(XdgAutostartEntry, ProgramPathIsOneQuotedArgument) {
  testing::TempDir dir;
  platform::FakePaths paths{dir / "exe", dir / "data", dir / "tmp", dir / "config"};
  const fs::path entry = dir / "config" / "autostart" / "app.desktop";

  XdgAutostart odd("app", "App", R"(/home/u/a"b $HOME `x` 100% c\d)");
  ASSERT_TRUE(odd.enable());
  const std::string text = testing::TempDir::read(entry);
  EXPECT_NE(text.find("\nExec=\"/home/u/a\\\\\"b \\\\$HOME \\\\`x\\\\` 100%% c\\\\\\\\d\"\n"),
            std::string::npos)
      << text;

  XdgAutostart broken("app", "App", "/tmp/a\nExec=/bin/evil");
  auto refused = broken.enable();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("line break"), std::string::npos) << refused.error();
  EXPECT_EQ(testing::TempDir::read(entry), text) << "the earlier entry stays";
}

// Whatever the manager says goes to the page unchanged.
TEST(AutostartCommands, ManagerFailuresArePassedOnUnchanged) {
  struct Failing : AutostartManager {
    Status<> enable() override { return Err{std::string("cannot write: disk full")}; }
    Status<> disable() override { return Err{std::string("cannot remove: read-only")}; }
    Result<bool> is_enabled() override { return Err{std::string("cannot read: EIO")}; }
  };
  rt::Runtime runtime("autostart-failures", 1);
  Managed managed;
  managed.manage<AutostartManager>(std::make_shared<Failing>());
  FakeAppHandle app;
  Dispatcher dispatcher(app_command_table(), managed, app, runtime);
  EXPECT_EQ(answer_text(call_sync(dispatcher, "enable_autostart", "{}")),
            "error: cannot write: disk full");
  EXPECT_EQ(answer_text(call_sync(dispatcher, "disable_autostart", "{}")),
            "error: cannot remove: read-only");
  EXPECT_EQ(answer_text(call_sync(dispatcher, "is_autostart_enabled", "{}")),
            "error: cannot read: EIO");

  Managed none;
  Dispatcher bare(app_command_table(), none, app, runtime);
  EXPECT_EQ(answer_text(call_sync(bare, "is_autostart_enabled", "{}")),
            "error: state not managed for field `manager` on command `is_autostart_enabled`. "
            "You must call `.manage()` before using this command");
}

TEST_F(SystemCommands, AutostartFolderThatCannotBeMadeFailsWithItsText) {
  dir_.write("config/autostart", "a file where the folder belongs");
  const std::string answer = call("enable_autostart");
  EXPECT_TRUE(answer.starts_with("error: ")) << answer;
  EXPECT_NE(answer.find("autostart"), std::string::npos) << answer;
}

TEST_F(SystemCommands, BootTimeIsTheKernelsAndStable) {
  const std::string first = call("get_system_boot_time");
  EXPECT_EQ(first, std::to_string(platform::system_boot_time()));
  EXPECT_EQ(call("get_system_boot_time"), first);
  const auto boot = std::stoull(first);
  const auto now =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  EXPECT_GT(boot, 1'000'000'000u);
  EXPECT_LE(boot, now);
}

TEST_F(SystemCommands, OpenSystemSettingsOnlyReportsThePane) {
  console::Capture capture;
  EXPECT_EQ(call("open_system_settings", R"({"pane":"screen_recording"})"), "null");
  EXPECT_EQ(call("open_system_settings", R"({"pane":""})"), "null");
  EXPECT_EQ(capture.out_lines(),
            (std::vector<std::string>{"🔧 open_system_settings called with pane: screen_recording",
                                      "🔧 open_system_settings called with pane: "}));
  EXPECT_EQ(call("open_system_settings"),
            "error: invalid args `pane` for command `open_system_settings`: command "
            "open_system_settings missing required key pane");

  EXPECT_EQ(call("probe_screen_recording_permission"), "true");
}

TEST_F(SystemCommands, MinimizeToTrayHidesTheMainWindowAndNeverFails) {
  app_.set_tray_shown(true);
  EXPECT_EQ(call("minimize_to_tray"), "null") << "no main window";

  app_.windows["main"].visible = true;
  app_.windows["countdown"].visible = true;
  EXPECT_EQ(call("minimize_to_tray"), "null");
  EXPECT_FALSE(app_.windows["main"].visible);
  EXPECT_FALSE(app_.windows["main"].minimized);
  EXPECT_TRUE(app_.windows["countdown"].visible) << "only the main window";

  EXPECT_EQ(call("minimize_to_tray"), "null") << "already hidden";
  EXPECT_FALSE(app_.windows["main"].visible);
}

TEST_F(SystemCommands, MinimizeToTrayWithoutATrayIconIconifiesTheMainWindow) {
  // No tray icon on the desktop would bring a hidden window back.
  EXPECT_EQ(call("minimize_to_tray"), "null") << "no main window";
  app_.windows["main"].visible = true;
  app_.windows["countdown"].visible = true;
  EXPECT_EQ(call("minimize_to_tray"), "null");
  EXPECT_TRUE(app_.windows["main"].visible);
  EXPECT_TRUE(app_.windows["main"].minimized);
  EXPECT_FALSE(app_.windows["countdown"].minimized) << "only the main window";
}

TEST(CheckNetworkStatus, TrueOnlyForA2xxAnswerInTime) {
  testing::FakeService service;
  service.on("GET", "/ok", testing::Reply{.status = 200, .body = "<html>"});
  service.on("GET", "/portal", testing::Reply{.status = 204});
  service.on("GET", "/down", testing::Reply{.status = 503});
  service.on("GET", "/moved", testing::redirect_to("/ok"));
  service.on("GET", "/gone", testing::redirect_to("/missing"));  // 404
  service.on("GET", "/slow", testing::Reply{.status = 200, .delay = 3s});
  testing::BlackHole hole;

  // The limit is short only where running into it is the point.
  struct Case {
    std::string url;
    const char* answer;
    std::chrono::milliseconds limit = 20s;
  };
  const Case cases[] = {
      {service.url("/ok"), "true"},    {service.url("/portal"), "true"},
      {service.url("/moved"), "true"}, {service.url("/down"), "false"},
      {service.url("/gone"), "false"}, {service.url("/slow"), "false", 300ms},
      {hole.url("/"), "false", 300ms}, {testing::closed_url("/"), "false"},
      {"not an address", "false"},
  };
  rt::Runtime runtime("network-check", 2);
  Managed managed;
  FakeAppHandle app;
  for (const Case& c : cases) {
    CommandSettings settings;
    settings.network.network_check_url = c.url;
    settings.network.network_check_timeout = c.limit;
    Dispatcher dispatcher(app_command_table(settings), managed, app, runtime);
    EXPECT_EQ(answer_text(call_and_wait(dispatcher, "check_network_status", "{}")), c.answer)
        << c.url;
  }
  for (const auto& request : service.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, "");
  }
}

}  // namespace
}  // namespace vl::commands
