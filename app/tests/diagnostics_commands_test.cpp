#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "commands/mod.h"
#include "commands/table.h"
#include "db/pool.h"
#include "db/query.h"
#include "no_app.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "storage/api_cache.h"
#include "sync_call.h"
#include "testing/temp_dir.h"

namespace vl::commands {
namespace {

namespace fs = std::filesystem;

// Runs in `dir` while it lives.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~ScopedWorkingDir() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

class Diagnostics : public ::testing::Test {
 protected:
  static constexpr std::int64_t kNow = 1'700'000'000;

  Diagnostics() : runtime_("diagnostics", 2) {}

  std::string call(std::string command) {
    return answer_text(call_and_wait(dispatcher_, std::move(command), "{}"));
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "exe", dir_ / "appdata", dir_ / "tmp"};
  platform::FakeClock clock_{{kNow, 0}};
  rt::Runtime runtime_;
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_{app_command_table(), managed_, app_, runtime_};
};

TEST_F(Diagnostics, EnvironmentReportShowsValuesButSecretsOnlyByLength) {
  platform::FakeEnv env({{"API_BASE_URL", "https://api.example.test"},
                         {"ACCESS_TOKEN", "s3cr3t-t0k3"},
                         {"NATIVE_LOG", ""}});
  dir_.write("work/a/b/.env", "X=1");
  dir_.write("work/.env", "X=2");
  const fs::path work = fs::canonical(dir_ / "work/a/b");
  ScopedWorkingDir in(work);
  console::Capture capture;

  const std::string answer = call("debug_environment_variables");
  auto text = json::parse(answer);
  ASSERT_TRUE(text && text->type() == json::Value::Type::String) << answer;
  EXPECT_EQ(text->as_string(),
            "🔍 ENVIRONMENT VARIABLES DEBUG\n"
            "===============================\n"
            "\n"
            "API_BASE_URL (Base URL for API requests):\n"
            "  ✅ https://api.example.test\n"
            "\n"
            "UI_API_BASE_URL (Frontend API base URL):\n"
            "  ❌ Not set\n"
            "\n"
            "ACCESS_TOKEN (Static access token):\n"
            "  ✅ Set (length: 11)\n"
            "\n"
            "NATIVE_LOG (Logging level):\n"
            "  ✅ \n"
            "\n"
            "VL_MEDIA_DIR (Screenshot / recording storage path):\n"
            "  ❌ Not set\n"
            "\n"
            "📁 Working Directory:\n"
            "  " +
                work.string() +
                "\n"
                "\n"
                "📄 .env File Check:\n"
                "  ✅ .env exists\n"
                "  ❌ ../.env not found\n"
                "  ✅ ../../.env exists\n");
  EXPECT_EQ(answer.find("s3cr3t"), std::string::npos);
  EXPECT_TRUE(capture.lines().empty()) << "nothing is printed";
}

TEST_F(Diagnostics, EnvironmentReportGoesOnWithoutAWorkingDirectory) {
  platform::FakeEnv env;
  const fs::path gone = dir_ / "gone";
  fs::create_directories(gone);
  ScopedWorkingDir in(gone);
  fs::remove(gone);

  const std::string report = environment_report();
  EXPECT_EQ(report.find("Working Directory"), std::string::npos) << report;
  EXPECT_NE(report.find("📄 .env File Check:\n  ❌ .env not found\n"), std::string::npos) << report;
}

TEST_F(Diagnostics, FreshInstallCreatesTheCacheWithItsTablesAndClearsNothing) {
  console::Capture capture;
  EXPECT_EQ(call("clear_all_expired_caches"), R"("✅ Cleared 0 expired cache entries")");
  auto path = storage::get_api_cache_db_path();
  ASSERT_TRUE(path);
  ASSERT_TRUE(fs::exists(*path));
  auto pool = db::Pool::open(db::PoolOptions{.path = *path});
  ASSERT_TRUE(pool);
  for (const char* table : {"api_cache_me", "api_cache_projects", "api_cache_breaks"}) {
    auto rows = db::execute_counted(**pool, fmt::format("DELETE FROM {}", table));
    EXPECT_TRUE(rows) << table;
  }
  EXPECT_EQ(capture.out_lines(),
            (std::vector<std::string>{"🧹 Clearing all expired cache entries...",
                                      "✅ Cleared 0 expired cache entries"}));
}

TEST_F(Diagnostics, OnlyEntriesThatExpiredBeforeNowAreCleared) {
  console::Capture capture;
  auto pool = storage::init_api_cache_db();
  ASSERT_TRUE(pool) << pool.error();
  struct Row {
    const char* table;
    std::int64_t user;
    std::int64_t expires_at;
  };
  const Row rows[] = {
      {"api_cache_me", 1, kNow - 1},
      {"api_cache_me", 2, kNow},
      {"api_cache_projects", 1, kNow - 600},
      {"api_cache_projects", 2, kNow + 1},
      {"api_cache_breaks", 1, 0},
      {"api_cache_breaks", 2, kNow + 604'800},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(db::execute(
        **pool,
        fmt::format("INSERT INTO {} (user_id, data, cached_at, expires_at) VALUES (?, ?, ?, ?)",
                    r.table),
        r.user, std::string("{}"), kNow - 10, r.expires_at));
  }

  EXPECT_EQ(call("clear_all_expired_caches"), R"("✅ Cleared 3 expired cache entries")");
  for (const char* table : {"api_cache_me", "api_cache_projects", "api_cache_breaks"}) {
    std::vector<std::int64_t> users;
    ASSERT_TRUE(db::for_each_row(**pool, fmt::format("SELECT user_id FROM {}", table),
                                 [&](const db::Statement& row) -> Status<db::SqlError> {
                                   users.push_back(*row.get_int64("user_id"));
                                   return ok_unit;
                                 }));
    EXPECT_EQ(users, std::vector<std::int64_t>{2}) << table << ": the valid entry stays";
  }
  EXPECT_EQ(call("clear_all_expired_caches"), R"("✅ Cleared 0 expired cache entries")");
}

TEST_F(Diagnostics, CacheFailuresAnswerTheirTextAndPrintNothingForIt) {
  // The data folder cannot be made: a file stands where it belongs.
  dir_.write("appdata/Vantrell/data", "not a folder");
  dir_.write("appdata/Vantrell-Dev/data", "not a folder");
  console::Capture capture;
  const std::string answer = call("clear_all_expired_caches");
  EXPECT_TRUE(answer.starts_with("error: Failed to create data directory: ")) << answer;
  EXPECT_FALSE(capture.contains("Clearing")) << "stops before the clean-up begins";

  // A view where the projects table belongs: its deletion fails and names the kind, and the
  // deletion before it stays done.
  fs::remove(dir_ / "appdata/Vantrell/data");
  fs::remove(dir_ / "appdata/Vantrell-Dev/data");
  auto path = storage::get_api_cache_db_path();
  ASSERT_TRUE(path);
  {
    auto pool = db::Pool::open(db::PoolOptions{.path = *path});
    ASSERT_TRUE(pool);
    ASSERT_TRUE(db::execute(**pool, "CREATE VIEW api_cache_projects AS SELECT 1 AS user_id"));
  }
  auto pool = storage::init_api_cache_db();
  ASSERT_TRUE(pool) << pool.error();
  ASSERT_TRUE(db::execute(**pool,
                          "INSERT INTO api_cache_me (user_id, data, cached_at, expires_at) "
                          "VALUES (1, '{}', 0, 0)"));
  capture.clear();
  const std::string failed = call("clear_all_expired_caches");
  EXPECT_TRUE(failed.starts_with("error: Failed to clear expired projects cache: ")) << failed;
  EXPECT_FALSE(capture.contains("Cleared"));
  auto left = db::execute_counted(**pool, "DELETE FROM api_cache_me");
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, 0) << "the expired /me entry was deleted before the failure";
}

}  // namespace
}  // namespace vl::commands
