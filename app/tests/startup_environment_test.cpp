#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "startup/environment.h"
#include "testing/temp_dir.h"

namespace vl::startup {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(EnvText, ReadsTheUsualForms) {
  const std::string text =
      "# settings\n"
      "\n"
      "API_BASE_URL=https://api.example.test\n"
      "export NATIVE_LOG = debug  # chatty\n"
      "EMPTY=\n"
      "HASH_IN_VALUE=a#b\n"
      "SINGLE='kept \\n as is # too'\n"
      "DOUBLE=\"line one\\nline \\\"two\\\"\"  # comment\n"
      "MULTI=\"first\n"
      "second\"\r\n"
      "LAST=yes";
  auto parsed = parse_env_text(text);
  ASSERT_TRUE(parsed) << parsed.error();
  const Pairs expected{{"API_BASE_URL", "https://api.example.test"},
                       {"NATIVE_LOG", "debug"},
                       {"EMPTY", ""},
                       {"HASH_IN_VALUE", "a#b"},
                       {"SINGLE", "kept \\n as is # too"},
                       {"DOUBLE", "line one\nline \"two\""},
                       {"MULTI", "first\nsecond"},
                       {"LAST", "yes"}};
  EXPECT_EQ(*parsed, expected);
}

TEST(EnvText, RefusesWhatDoesNotRead) {
  const std::pair<std::string, std::string> cases[] = {
      {"GOOD=1\nno equals sign here\n", "line 2: expected NAME=VALUE"},
      {"1ABC=x", "line 1: expected NAME=VALUE"},
      {"=x", "line 1: expected NAME=VALUE"},
      {"A=\"open\nB=2\n", "line 1: unterminated quoted value"},
      {"A=1\nB=\"two\nlines\" tail\n", "line 2: unexpected text after the quoted value"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = parse_env_text(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

// A working folder three levels below the temporary folder, and the executable's folder.
struct Folders {
  testing::TempDir dir;
  fs::path work = dir / "a" / "b" / "c";
  fs::path exe = dir / "bin";
  Folders() {
    fs::create_directories(work);
    fs::create_directories(exe);
  }
};

TEST(LoadEnvironment, TheFirstCandidateThatLoadsWinsAndTheEnvironmentKeepsItsValues) {
  Folders f;
  f.dir.write("a/b/c/.env", "FROM=work\nKEPT=file\n");
  f.dir.write("a/b/.env", "FROM=parent\nPARENT_ONLY=1\n");
  platform::FakeEnv env;
  env.set("KEPT", "process");
  console::Capture capture;
  load_environment(f.work, f.exe);
  EXPECT_EQ(capture.out_lines(),
            std::vector<std::string>{"✅ Loaded environment variables from: .env"});
  EXPECT_EQ(env.get("FROM"), "work");
  EXPECT_EQ(env.get("KEPT"), "process");
  EXPECT_EQ(env.get("PARENT_ONLY"), std::nullopt);
}

TEST(LoadEnvironment, AFileThatFailsIsReportedAndTheNextCandidateLoads) {
  Folders f;
  f.dir.write("a/b/c/.env", "broken line\n");
  f.dir.write("a/.env", "FROM=grandparent\n");
  platform::FakeEnv env;
  console::Capture capture;
  load_environment(f.work, f.exe);
  EXPECT_EQ(
      capture.out_lines(),
      (std::vector<std::string>{"⚠️ Failed to load .env from .env: line 1: expected NAME=VALUE",
                                "✅ Loaded environment variables from: ../../.env"}));
  EXPECT_EQ(env.get("FROM"), "grandparent");
}

TEST(LoadEnvironment, TheFileBesideTheExecutableIsNamedByItsFullPath) {
  Folders f;
  f.dir.write("bin/.env", "FROM=exe\n");
  fs::create_directories(f.work / ".env");  // a folder: tried, fails, passed over
  platform::FakeEnv env;
  console::Capture capture;
  load_environment(f.work, f.exe);
  EXPECT_EQ(capture.out_lines(),
            (std::vector<std::string>{
                "⚠️ Failed to load .env from .env: is a directory",
                "✅ Loaded environment variables from: " + (f.exe / ".env").string()}));
  EXPECT_EQ(env.get("FROM"), "exe");
}

TEST(LoadEnvironment, WithoutCandidatesTheAncestorsAreSearched) {
  Folders f;
  // Three folders above the working folder: beyond the three relative candidates.
  f.dir.write(".env", "FROM=far\n");
  platform::FakeEnv env;
  {
    console::Capture capture;
    load_environment(f.work, f.exe);
    EXPECT_EQ(capture.out_lines(),
              std::vector<std::string>{"✅ Loaded environment variables from default location"});
    EXPECT_EQ(env.get("FROM"), "far");
  }
  fs::remove(f.dir / ".env");
  {
    console::Capture capture;
    load_environment(f.work, {});
    EXPECT_TRUE(
        capture.contains("⚠️ No .env file found, using system environment variables only"));
  }
}

TEST(EnvDefaults, MissingVariablesGetTheirDefaultsAndPresentOnesStay) {
  testing::TempDir dir;
  platform::FakePaths paths(dir / "exe", dir / "share", dir / "tmp");
  // A value that is not UTF-8 counts as missing.
  platform::FakeEnv env(
      {{"API_BASE_URL", "https://runtime.example.test"}, {"NATIVE_LOG", std::string("\xff\xfe")}});
  console::Capture capture;
  apply_env_defaults();
  const fs::path media = dir / "share" / "Vantrell" / "media";
  EXPECT_EQ(env.get("API_BASE_URL"), "https://runtime.example.test");
  // Built from the compiled-in address, not from the runtime one.
  EXPECT_EQ(env.get("UI_API_BASE_URL"), "https://app.vantrell.com/api/v1");
  EXPECT_EQ(env.get("NATIVE_LOG"), "info");
  EXPECT_EQ(env.get("VL_MEDIA_DIR"), media.string());
  EXPECT_TRUE(fs::is_directory(media));
  // The folder lookup reports itself in lines of its own.
  std::vector<std::string> defaults;
  for (const std::string& line : capture.out_lines()) {
    if (line.starts_with("⚠️") || line.starts_with("📸")) defaults.push_back(line);
  }
  EXPECT_EQ(defaults, (std::vector<std::string>{
                          "⚠️ Runtime UI_API_BASE_URL not found, using compile-time value: "
                          "https://app.vantrell.com/api/v1",
                          "⚠️ Runtime NATIVE_LOG not found, using default: info",
                          "📸 VL_MEDIA_DIR set to: " + media.string()}));
}

TEST(EnvDefaults, TheMediaFolderFallsBackGracefully) {
  testing::TempDir dir;
  {
    // The folder cannot be made (a file stands where its parent would be): still set.
    auto file = dir.write("share", "x");
    platform::FakePaths paths(dir / "exe", file, dir / "tmp");
    platform::FakeEnv env;
    console::Capture capture;
    apply_env_defaults();
    const fs::path media = file / "Vantrell" / "media";
    EXPECT_EQ(env.get("VL_MEDIA_DIR"), media.string());
    ASSERT_EQ(capture.err_lines().size(), 1u);
    EXPECT_TRUE(capture.err_lines()[0].starts_with("⚠️ Could not create media directory " +
                                                   media.string() + ": "));
    EXPECT_EQ(env.get("API_BASE_URL"), "https://app.vantrell.com");
  }
  {
    // No data folder at all: left unset.
    platform::FakePaths paths(dir / "exe", {}, dir / "tmp");
    platform::FakeEnv env;
    console::Capture capture;
    apply_env_defaults();
    EXPECT_EQ(env.get("VL_MEDIA_DIR"), std::nullopt);
    EXPECT_EQ(
        capture.err_lines(),
        std::vector<std::string>{"⚠️ Failed to resolve app data directory for VL_MEDIA_DIR: "
                                 "Failed to get data directory"});
  }
}

TEST(EnvReport, ShowsValuesButNeverATokensCharacters) {
  const std::string token = "eyJhbGciOiJIUzI1NiJ9.abcdefghij.klmnopqr";
  ASSERT_EQ(token.size(), 40u);
  {
    platform::FakeEnv env({{"API_BASE_URL", "https://api.example.test"},
                           {"UI_API_BASE_URL", "https://api.example.test/api/v1"},
                           {"ACCESS_TOKEN", token}});
    console::Capture capture;
    print_environment_report();
    const std::string rule(32, '=');
    EXPECT_EQ(
        capture.out_lines(),
        (std::vector<std::string>{
            "", "🔍 ENVIRONMENT VARIABLES DEBUG:", rule, "✅ API_BASE_URL: https://api.example.test",
            "✅ UI_API_BASE_URL: https://api.example.test/api/v1",
            "✅ ACCESS_TOKEN: ******** (length: 40)", "❌ NATIVE_LOG: Not set", rule, ""}));
  }
  platform::FakeEnv empty;
  console::Capture capture;
  print_environment_report();
  EXPECT_TRUE(capture.contains("❌ ACCESS_TOKEN: Not set"));
}

}  // namespace
}  // namespace vl::startup
