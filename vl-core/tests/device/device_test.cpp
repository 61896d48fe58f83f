#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/folders.h"
#include "device/identity.h"
#include "device/mode.h"
#include "platform/console.h"
#include "platform/credentials/fake/store.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace vl::device {
namespace {

namespace fs = std::filesystem;
using Vars = std::map<std::string, std::string, std::less<>>;

TEST(DevelopmentMode, Table) {
  struct Case {
    std::optional<std::string> dev_mode, api_base;
    bool expected;
  };
  const Case cases[] = {
      {"1", "https://api.example.com", true},
      {"true", "https://api.example.com", false},
      {" 1", "https://api.example.com", false},
      {"01", "https://api.example.com", false},
      {std::nullopt, "https://api.example.com", false},
      {std::nullopt, "http://localhost:8080/api", true},
      {std::nullopt, "https://dev.localhost.example.com", true},
      {std::nullopt, "http://127.0.0.1:5000", true},
      {std::nullopt, "http://LOCALHOST:5000", false},
      {std::nullopt, std::nullopt, true},
      {"0", std::nullopt, true},
  };
  for (const auto& c : cases) {
    Vars vars;
    if (c.dev_mode) vars["DEV_MODE"] = *c.dev_mode;
    if (c.api_base) vars["API_BASE_URL"] = *c.api_base;
    platform::FakeEnv env(vars);
    EXPECT_EQ(is_development_mode(), c.expected)
        << "DEV_MODE=" << c.dev_mode.value_or("<unset>")
        << " API_BASE_URL=" << c.api_base.value_or("<unset>");
  }
}

TEST(DevelopmentMode, PrintsItsInputsAndResult) {
  platform::FakeEnv env(Vars{{"DEV_MODE", "true"}});
  console::Capture capture;
  EXPECT_TRUE(is_development_mode());
  EXPECT_EQ(capture.out_lines(),
            (std::vector<std::string>{"🐛 Debug - DEV_MODE env var: 'true'",
                                      "🐛 Debug - API_BASE_URL: 'http://localhost:5000'",
                                      "🐛 Debug - is_development_mode result: true"}));
}

class FoldersTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  platform::FakePaths paths{dir / "bin", dir / "share", dir / "tmp"};
};

TEST_F(FoldersTest, AppDataFolderFollowsTheModeAndIsNotCreated) {
  {
    platform::FakeEnv env(Vars{{"API_BASE_URL", "https://api.example.com"}});
    console::Capture capture;
    auto app = get_app_data_dir();
    ASSERT_TRUE(app.ok());
    EXPECT_EQ(*app, dir / "share" / "Vantrell");
    EXPECT_FALSE(fs::exists(*app));
    EXPECT_TRUE(
        capture.contains("📁 Using app data directory: " + (dir / "share" / "Vantrell").string()));
    EXPECT_TRUE(capture.contains("🔧 Mode: PRODUCTION"));
  }
  {
    platform::FakeEnv env(Vars{{"DEV_MODE", "1"}});
    console::Capture capture;
    EXPECT_EQ(*get_app_data_dir(), dir / "share" / "Vantrell-Dev");
    EXPECT_TRUE(capture.contains("🔧 Mode: DEVELOPMENT"));
  }
}

TEST_F(FoldersTest, DataFolderInsideTheAppDataFolderIsCreatedPrivate) {
  platform::FakeEnv env(Vars{{"API_BASE_URL", "https://api.example.com"}});
  console::Capture capture;
  auto data = get_data_dir();
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(*data, dir / "share" / "Vantrell" / "data");
  for (const fs::path& p : {dir / "share", dir / "share" / "Vantrell", *data}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_TRUE(get_data_dir().ok());  // an existing folder is no error
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(FoldersTest, DataFolderThatCannotBeCreatedIsAnError) {
  dir.write("share", "a file where the folder should be");
  auto data = get_data_dir();
  ASSERT_FALSE(data.ok());
  EXPECT_FALSE(data.error().empty());
}

TEST(Folders, WithoutAHomeFolderThereIsNoDataFolder) {
  struct NoHome final : platform::Paths {
    NoHome() : previous(&platform::paths()) { platform::install_paths(this); }
    ~NoHome() override { platform::install_paths(previous); }
    fs::path executable_dir() const override { return "/opt/vantrell"; }
    fs::path app_data_dir() const override { return {}; }
    fs::path config_dir() const override { return {}; }
    fs::path temp_dir() const override { return "/tmp"; }
    const platform::Paths* previous;
  } no_home;
  for (auto dir : {get_app_data_dir(), get_data_dir()}) {
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error(), "Failed to get data directory");
  }
}

TEST(DeviceName, Fallbacks) {
  struct Case {
    Vars vars;
    std::string name, name_or_unknown;
  };
  const Case cases[] = {
      {{{"COMPUTERNAME", "DESK-7"}, {"HOSTNAME", "other"}}, "DESK-7 (Linux)", "DESK-7"},
      {{{"HOSTNAME", "box"}}, "box (Linux)", "box"},
      {{{"COMPUTERNAME", ""}, {"HOSTNAME", "box"}}, " (Linux)", ""},
  };
  for (const auto& c : cases) {
    platform::FakeEnv env(c.vars);
    EXPECT_EQ(get_device_name(), c.name);
    EXPECT_EQ(get_device_name_or_unknown(), c.name_or_unknown);
  }
}

TEST(DeviceName, WithoutTheVariablesTheSystemHostName) {
  char buf[256] = {};
  ASSERT_EQ(::gethostname(buf, sizeof buf - 1), 0);
  platform::FakeEnv env;
  EXPECT_EQ(get_host_name(), std::optional<std::string>(buf));
  EXPECT_EQ(get_device_name(), std::string(buf) + " (Linux)");
  EXPECT_EQ(get_device_name_or_unknown(), buf);
}

class FileDeviceIdTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  platform::FakePaths paths{dir / "bin", dir / "share", dir / "tmp"};
  platform::FakeEnv env{Vars{{"API_BASE_URL", "https://api.example.com"}}};
  fs::path file = dir / "share" / "Vantrell" / "data" / "device_id.txt";
};

TEST_F(FileDeviceIdTest, CreatedOnceThenReadBack) {
  std::string id = get_or_create_file_device_id();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(testing::TempDir::read(file), id);  // no line end
  EXPECT_EQ(get_or_create_file_device_id(), id);
}

TEST_F(FileDeviceIdTest, StoredTextIsTrimmedAndKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"  abc \n", "abc"},
      {" \t\n", ""},
  };
  for (const auto& [stored, expected] : cases) {
    dir.write("share/Vantrell/data/device_id.txt", stored);
    EXPECT_EQ(get_or_create_file_device_id(), expected);
    EXPECT_EQ(testing::TempDir::read(file), stored);  // not replaced
  }
}

TEST_F(FileDeviceIdTest, TextThatIsNotUtf8IsReplaced) {
  dir.write("share/Vantrell/data/device_id.txt", "\xff\xfe id");
  std::string id = get_or_create_file_device_id();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(testing::TempDir::read(file), id);
}

// The id goes to a file of its own that is renamed over the old one: the old file is never
// cut short in place (a crash then would leave an empty id for good), and nothing else is
// left beside it. Only the user may read it.
TEST_F(FileDeviceIdTest, WrittenWholeAndReadableByTheUserAlone) {
  dir.write("share/Vantrell/data/device_id.txt", "\xff old");
  fs::create_hard_link(file, dir / "share" / "Vantrell" / "data" / "old-link");
  std::string id = get_or_create_file_device_id();
  EXPECT_EQ(testing::TempDir::read(file), id);
  EXPECT_EQ(testing::TempDir::read(dir / "share" / "Vantrell" / "data" / "old-link"), "\xff old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "share" / "Vantrell" / "data"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"device_id.txt", "old-link"}));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);

  fs::remove(file);
  id = get_or_create_file_device_id();
  EXPECT_EQ(testing::TempDir::read(file), id);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileDeviceIdTest, UnreadableFileGivesAFreshIdEachTime) {
  fs::create_directories(file);  // a folder where the file should be: cannot be read or written
  std::string a = get_or_create_file_device_id();
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(get_or_create_file_device_id(), a);
}

TEST(FileDeviceId, UnusableDataFolderFallsBackToTheWorkingFolder) {
  testing::TempDir dir;
  dir.write("share/Vantrell/data", "a file where the folder should be");
  platform::FakePaths paths(dir / "bin", dir / "share", dir / "tmp");
  platform::FakeEnv env(Vars{{"API_BASE_URL", "https://api.example.com"}});
  fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  std::string id = get_or_create_file_device_id();
  fs::current_path(cwd);
  EXPECT_EQ(testing::TempDir::read(dir / "device_id.txt"), id);
}

class StoreDeviceIdTest : public ::testing::Test {
 protected:
  platform::FakeCredentialStore store;
  console::Capture capture;
};

TEST_F(StoreDeviceIdTest, CreatedOnceThenReadBack) {
  std::string id = get_or_create_device_id();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(store.stored("Vantrell", "device_id"), id);
  EXPECT_EQ(get_or_create_device_id(), id);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(StoreDeviceIdTest, EmptyOrNonTextSecretIsReplacedSilently) {
  for (std::string stored : {std::string(""), std::string("\xff")}) {
    store.put_raw("Vantrell", "device_id", stored);
    std::string id = get_or_create_device_id();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(store.stored("Vantrell", "device_id"), id);
  }
  EXPECT_TRUE(capture.lines().empty());
}

// A keyring that is locked (or not there) may hide the stored id: it is never overwritten,
// and the run keeps answering the id it knew.
TEST_F(StoreDeviceIdTest, UnreadableStoreIsNotOverwrittenAndTheIdHolds) {
  store.put_raw("Vantrell", "device_id", "kept-id");
  ASSERT_EQ(get_or_create_device_id(), "kept-id");
  for (auto error : {platform::CredentialError::locked(),
                     platform::CredentialError::no_access("no session bus")}) {
    store.fail(platform::FakeCredentialStore::Operation::Read, error);
    capture.clear();
    EXPECT_EQ(get_or_create_device_id(), "kept-id");
    EXPECT_EQ(get_or_create_device_id(), "kept-id");
    EXPECT_EQ(
        capture.err_lines(),
        std::vector<std::string>(2, "⚠️ Keychain unavailable for device_id: " + error.text()));
  }
  EXPECT_EQ(store.stored("Vantrell", "device_id"), "kept-id");
}

TEST_F(StoreDeviceIdTest, RefusedWriteIsReportedAndTheNewIdHolds) {
  store.fail(platform::FakeCredentialStore::Operation::Write,
             platform::CredentialError::failure("write refused"));
  // The id answered is the one this run already knew, else the one made now.
  std::string id = get_or_create_device_id();
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(get_or_create_device_id(), id);
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(
      capture.err_lines(),
      std::vector<std::string>(
          2, "⚠️ Failed to persist device_id: Platform secure storage failure: write refused"));
}

}  // namespace
}  // namespace vl::device
