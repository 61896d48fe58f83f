#include "platform/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/fake/env.h"

namespace vl::platform {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

namespace fs = std::filesystem;

fs::path user_database_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(SystemPaths, AppDataDirFromXdgDataHomeElseHome) {
  struct Case {
    const char* what;
    Vars vars;
    fs::path expected;
  };
  const fs::path db_home = user_database_home();
  ASSERT_FALSE(db_home.empty());
  const Case cases[] = {
      {"XDG_DATA_HOME set", {{"XDG_DATA_HOME", "/data/x"}, {"HOME", "/home/u"}}, "/data/x"},
      {"relative XDG_DATA_HOME is ignored",
       {{"XDG_DATA_HOME", "data/x"}, {"HOME", "/home/u"}},
       "/home/u/.local/share"},
      {"empty XDG_DATA_HOME", {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share"},
      {"XDG_DATA_HOME not UTF-8",
       {{"XDG_DATA_HOME", "/data/\xff"}, {"HOME", "/home/u"}},
       "/home/u/.local/share"},
      {"only HOME", {{"HOME", "/home/u"}}, "/home/u/.local/share"},
      {"no HOME: the user database's home", {}, db_home / ".local/share"},
      {"empty HOME", {{"HOME", ""}}, db_home / ".local/share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEnv fake(c.vars);
    EXPECT_EQ(SystemPaths().app_data_dir(), c.expected);
  }
}

TEST(SystemPaths, ConfigDirFromXdgConfigHomeElseHome) {
  const std::pair<Vars, fs::path> cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg"},
      {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/home/u/.config"},
      {{{"HOME", "/home/u"}}, "/home/u/.config"},
  };
  for (const auto& [vars, expected] : cases) {
    FakeEnv fake(vars);
    EXPECT_EQ(SystemPaths().config_dir(), expected);
  }
}

TEST(SystemPaths, TempDirFromTmpdirElseTmp) {
  {
    FakeEnv fake(Vars{{"TMPDIR", "/var/scratch"}});
    EXPECT_EQ(SystemPaths().temp_dir(), "/var/scratch");
  }
  FakeEnv fake;
  EXPECT_EQ(SystemPaths().temp_dir(), "/tmp");
}

TEST(SystemPaths, ExecutableDirHoldsTheRunningProgram) {
  const fs::path dir = SystemPaths().executable_dir();
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_TRUE(fs::exists(dir / "platform_seams_test"));
}

TEST(FakePaths, AreTheProcessPathsWhileTheyLive) {
  const Paths* system = &paths();
  {
    FakePaths fake("/opt/app", "/data", "/scratch");
    EXPECT_EQ(&paths(), &fake);
    EXPECT_EQ(paths().executable_dir(), "/opt/app");
    EXPECT_EQ(paths().app_data_dir(), "/data");
    EXPECT_EQ(paths().temp_dir(), "/scratch");
    {
      FakePaths inner("/a", "/b", "/c");
      EXPECT_EQ(paths().app_data_dir(), "/b");
    }
    EXPECT_EQ(&paths(), &fake) << "the outer fake comes back";
  }
  EXPECT_EQ(&paths(), system);
}

}  // namespace
}  // namespace vl::platform
