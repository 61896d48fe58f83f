#include "db/database.h"

#include <gtest/gtest.h>

#include <string>

#include "db_test_util.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"

namespace vl::db {
namespace {

using test::one;

TEST(DbError, DisplayAndDebugForms) {
  struct Case {
    DbError error;
    std::string display, debug;
    std::optional<std::string> cause;
  };
  const Case cases[] = {
      {DbError::driver({1, "no such table: x"}), "Driver error: no such table: x",
       "Driver(SqlError { code: 1, message: \"no such table: x\" })", "no such table: x"},
      {DbError::already_initialised(), "Database already initialised", "AlreadyInitialised",
       std::nullopt},
      {DbError::config("Failed to get data directory"),
       "Config error: Failed to get data directory", "Config(\"Failed to get data directory\")",
       std::nullopt},
      {DbError::io("Permission denied"), "IO error: Permission denied", "Io(\"Permission denied\")",
       "Permission denied"},
      {DbError::json("bad"), "JSON error: bad", "Json(\"bad\")", "bad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.cause(), c.cause);
  }
}

// init_db fills a process-wide cell once, so its whole life is one test.
TEST(InitDb, OpensMigratesAndKeepsTheFirstPool) {
  testing::TempDir dir;
  // Neither the data folder nor its parent exists yet.
  platform::FakePaths paths(dir / "exe", dir / "xdg" / "share", dir / "tmp");
  platform::FakeEnv env;
  env.set("API_BASE_URL", "https://api.example.test");
  const auto db_path = dir / "xdg" / "share" / "Vantrell" / "vantrell.db";

  EXPECT_EQ(try_db_pool(), nullptr);
  auto none = db_pool();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(fmt::format("{}", none.error()),
            "DB pool not initialised \u2014 call db::init_db() at startup");

  {
    // Failures leave the cell empty: a folder that cannot be made, then a database file
    // that cannot be opened.
    console::Capture capture;
    testing::TempDir bad;
    auto file = bad.write("plain-file", "x");
    {
      platform::FakePaths under_a_file(bad / "exe", file / "share", bad / "tmp");
      auto r = init_db();
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind(), DbError::Kind::Io);
      EXPECT_EQ(r.error().display(), "IO error: Not a directory");
    }
    {
      // A folder where the file should be: SQLite cannot open it at all. (A file that is
      // no database is kept aside and replaced: see unreadable_file_test.)
      platform::FakePaths junk(bad / "exe", bad / "share", bad / "tmp");
      std::filesystem::create_directories(bad / "share" / "Vantrell" / "vantrell.db");
      auto r = init_db();
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), "Driver error: unable to open database file");
    }
    EXPECT_EQ(try_db_pool(), nullptr);
    EXPECT_FALSE(capture.contains("✅"));
  }
  platform::install_paths(&paths);

  {
    console::Capture capture;
    ASSERT_EQ(*get_db_path(), db_path);
    auto r = init_db();
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_TRUE(capture.contains("🗄️  Database path: " + db_path.string()));
    EXPECT_TRUE(capture.contains("🗄️  Schema migrations complete"));
    EXPECT_EQ(capture.out_lines().back(), "✅ Database initialised successfully");
  }
  EXPECT_TRUE(std::filesystem::exists(db_path));
  EXPECT_EQ(std::filesystem::status(db_path).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  Pool* first = try_db_pool();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*db_pool(), first);

  {
    console::Capture capture;
    auto again = init_db();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().display(), "Database already initialised");
    EXPECT_TRUE(capture.contains("🗄️  Schema migrations complete"));
    EXPECT_FALSE(capture.contains("✅ Database initialised successfully"));
  }
  EXPECT_EQ(try_db_pool(), first);
  auto conn = first->acquire();
  ASSERT_TRUE(conn.ok());
  EXPECT_EQ(one(**conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), "9");
}

}  // namespace
}  // namespace vl::db
