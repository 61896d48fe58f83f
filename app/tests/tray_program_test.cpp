// The real program's tray on a display of its own: on a desktop whose tray host is a
// StatusNotifierWatcher of the test's own (private session bus), and on one with no tray.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "program_process.h"
#include "status_notifier_watcher.h"
#include "tray_support.h"

namespace vl::tray {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Program;

constexpr const char* kNoTray =
    "⚠️ No system tray on this desktop (no StatusNotifierWatcher on the session bus, no X11 "
    "system tray): hiding the main window minimises it instead";

// The program's own runtime folder (its tray icon goes there), private as the desktop's is.
std::string runtime_dir(const Program& program) {
  const auto folder = program.dir / "run";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  return folder.string();
}

TEST(ProgramTray, QuitInTheTrayHostsMenuEndsTheProgramWithCodeZero) {
  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  ASSERT_TRUE(watcher.own_name());

  Program program;
  program.start({{"XDG_RUNTIME_DIR", runtime_dir(program)}});
  ASSERT_TRUE(pump_until([&] { return watcher.registered(); }, 120s))
      << program.out() << program.err();
  EXPECT_TRUE(eventually([&] {
    return program.out().find("✅ System tray initialized successfully") != std::string::npos;
  })) << program.out();
  EXPECT_EQ(program.err().find(kNoTray), std::string::npos);
  EXPECT_EQ(watcher.item_text("Title"), "Vantrell Desktop App");

  const auto entries = watcher.menu();
  ASSERT_EQ(entries.size(), 4u) << program.err();
  ASSERT_EQ(entries[3].label, "Quit");
  ASSERT_TRUE(watcher.click(entries[3]));
  EXPECT_EQ(program.wait_exit(90s), 0) << program.out() << program.err();
  EXPECT_NE(program.out().find("✅ Graceful shutdown completed"), std::string::npos)
      << program.out();
}

TEST(ProgramTray, WithoutATrayTheProgramSaysSoAndRunsOn) {
  Program program;
  program.start({{"XDG_RUNTIME_DIR", runtime_dir(program)}});
  EXPECT_TRUE(eventually([&] { return program.err().find(kNoTray) != std::string::npos; }, 120s))
      << program.out() << program.err();
  EXPECT_TRUE(eventually([&] {
    return program.out().find("✅ Application setup completed") != std::string::npos;
  })) << program.out();
  EXPECT_EQ(program.out().find("✅ System tray initialized successfully"), std::string::npos);
  EXPECT_EQ(program.wait_exit(2s), -1) << "it runs on: " << program.err();
}

}  // namespace
}  // namespace vl::tray
