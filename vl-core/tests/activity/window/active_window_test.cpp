#include "activity/window/active_window.h"

#include <gtest/gtest.h>

#include "platform/desktop/fake/window.h"

namespace vl::activity::window {
namespace {

using platform::desktop::FakeWindowSource;

TEST(FileStem, FollowsThePathsLastName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/editor/Code.exe", "Code"},
      {"/tmp/archive.tar.exe", "archive.tar"},
      {"/home/u/.hidden", ".hidden"},
      {"/home/u/.hidden.txt", ".hidden"},
      {"/usr/bin/firefox-esr", "firefox-esr"},
      {"/usr/bin/python3.11", "python3"},
      {"name.", "name"},
      {"chrome", "chrome"},
      {"/opt/app/bin/", "bin"},
      {"/opt/./app/.", "app"},
      {"/opt/app/..", ""},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(file_stem(path), stem) << path;
}

class ActiveWindowTest : public ::testing::Test {
 protected:
  FakeWindowSource fake_;
};

TEST_F(ActiveWindowTest, NoForegroundWindowIsUnknownTwice) {
  const ActiveWindow w = get_active_window();
  EXPECT_EQ(w.app_name, "Unknown");
  EXPECT_EQ(w.title, "Unknown");
  EXPECT_EQ(get_active_process_name(), "Unknown");
}

TEST_F(ActiveWindowTest, TitleAndExecutableName) {
  fake_.set_process(42, "/usr/share/code/code");
  fake_.show(7, {"main.cpp - project", 42});
  const ActiveWindow w = get_active_window();
  EXPECT_EQ(w.app_name, "code");
  EXPECT_EQ(w.title, "main.cpp - project");

  fake_.show(8, {"", 42});
  EXPECT_EQ(get_active_window().title, "") << "an untitled window keeps its empty title";
  EXPECT_EQ(get_active_window().app_name, "code");
}

TEST_F(ActiveWindowTest, UnknownProcessFallbacks) {
  fake_.show(1, {"no pid", std::nullopt});
  EXPECT_EQ(get_active_process_name(), "Unknown");
  fake_.show(2, {"unreadable", 5});  // a process whose executable cannot be read
  EXPECT_EQ(get_active_window().app_name, "Unknown");
  EXPECT_EQ(get_active_window().title, "unreadable");
  fake_.set_process(6, "");
  fake_.show(3, {"empty path", 6});
  EXPECT_EQ(get_active_process_name(), "Unknown");
  fake_.set_process(9, "/opt/bad\xFFname.bin");
  fake_.show(4, {"bad bytes", 9});
  EXPECT_EQ(get_active_process_name(), "bad\xEF\xBF\xBDname");
}

}  // namespace
}  // namespace vl::activity::window
