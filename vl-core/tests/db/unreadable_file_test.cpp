// init_db fills a process-wide cell once, so this executable holds one test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/database.h"
#include "db_test_util.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"

namespace vl::db {
namespace {

namespace fs = std::filesystem;

TEST(InitDb, AFileThatIsNoDatabaseIsKeptAsideAndANewOneIsMade) {
  testing::TempDir dir;
  platform::FakePaths paths(dir / "exe", dir / "share", dir / "tmp");
  platform::FakeEnv env;
  env.set("API_BASE_URL", "https://api.example.test");  // not the development mode
  platform::FakeClock clock({1'700'000'000, 0});
  const std::string junk(4096, 'x');
  const fs::path db_path = dir.write("share/Vantrell/vantrell.db", junk);
  // A file of an earlier failure in the same second is not overwritten.
  const fs::path earlier = dir.write("share/Vantrell/vantrell.db.unreadable-20231114_221320", "e");

  console::Capture capture;
  auto opened = init_db();
  ASSERT_TRUE(opened) << opened.error().display();

  const fs::path kept = dir / "share/Vantrell/vantrell.db.unreadable-20231114_221320-1";
  EXPECT_EQ(testing::TempDir::read(kept), junk);
  EXPECT_EQ(testing::TempDir::read(earlier), "e");
  EXPECT_EQ(
      capture.err_lines(),
      std::vector<std::string>{"⚠️ The database file could not be read (Driver error: file "
                               "is not a database); kept it as " +
                               kept.string() + " and created a new one"});
  EXPECT_EQ(capture.out_lines().back(), "✅ Database initialised successfully");

  Pool* pool = try_db_pool();
  ASSERT_NE(pool, nullptr);
  auto conn = pool->acquire();
  ASSERT_TRUE(conn);
  EXPECT_EQ(test::one(**conn, "SELECT COUNT(*) FROM activity_intervals"), "0");
  EXPECT_EQ(pool->options().path, db_path);
}

}  // namespace
}  // namespace vl::db
