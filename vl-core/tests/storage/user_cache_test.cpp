#include "storage/user_cache.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <thread>

#include "cache_fixture.h"
#include "json/value.h"

namespace vl::storage {
namespace {

using test::lines_with;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr std::string_view kNoRow =
    "no rows returned by a query that expected to return at least one row";

class UserCache : public test::CacheFolder {
 protected:
  static constexpr std::string_view kFile = "user_cache.db";
  fs::path db_file() { return data_dir() / kFile; }
  db::Connection connect() { return CacheFolder::connect(kFile); }

  static CachedUser sample(std::string email = "ana@example.com") {
    CachedUser u;
    u.email = std::move(email);
    u.user_id = 41;
    u.employee_id = -7;
    u.full_name = "Ana Ünal";
    u.user_timezone = "Europe/Istanbul";
    u.access_level = "admin";
    u.organisation = "Örnek Ltd";
    u.organisation_id = 9'000'000'000;
    u.organisation_settings = *json::parse(R"({"z":1,"a":{"y":[1,2.5,"x"],"b":null}})");
    u.video_recording_settings =
        *json::parse(R"({"chunkSize":"FIVE_MIN","effectiveEnabled":true})");
    u.cached_at = 1'700'000'100;
    u.last_online_login = 1'700'000'200;
    u.password_hash = "$2b$12$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui";
    return u;
  }

  void save(const CachedUser& u) {
    console::Capture quiet;
    auto r = save_cached_user(u);
    ASSERT_TRUE(r.ok()) << r.error();
  }
};

TEST_F(UserCache, FirstUseCreatesAnOwnerOnlyFileWithThirteenColumns) {
  ASSERT_TRUE(nothing_created());
  {
    console::Capture capture;
    auto has = has_cached_user("nobody@example.com");
    ASSERT_TRUE(has.ok()) << has.error();
    EXPECT_FALSE(*has);
    EXPECT_EQ(lines_with(capture, "ser cache"),
              (Strings{"📁 User cache database path: " + db_file().string(),
                       "📦 Creating user cache database...", "✅ User cache database initialized"}));
  }
  EXPECT_EQ(mode_of(db_file()), 0600u);

  auto conn = connect();
  auto columns = db::test::rows(conn, "SELECT name FROM pragma_table_info('cached_user')");
  EXPECT_EQ(columns, (Strings{"email", "user_id", "employee_id", "full_name", "user_timezone",
                              "access_level", "organisation", "organisation_id",
                              "organisation_settings", "video_recording_settings", "cached_at",
                              "last_online_login", "password_hash"}));
  EXPECT_EQ(db::test::one(conn, "PRAGMA journal_mode"), "wal");

  // A later opening neither announces a creation nor trips over the column that exists.
  console::Capture again;
  auto pool = init_user_cache_db();
  ASSERT_TRUE(pool.ok()) << pool.error();
  EXPECT_EQ(lines_with(again, "ser cache"),
            (Strings{"📁 User cache database path: " + db_file().string(),
                     "✅ User cache database initialized"}));
  EXPECT_TRUE(again.err_lines().empty());
}

TEST_F(UserCache, RoundTripKeepsEveryFieldAndWritesCompactSortedJson) {
  const CachedUser u = sample();
  {
    console::Capture capture;
    ASSERT_TRUE(save_cached_user(u).ok());
    auto lines = capture.out_lines();
    EXPECT_EQ(lines.front(), "💾 Saving user cache for: ana@example.com");
    EXPECT_EQ(lines.back(), "✅ User cache saved successfully");
  }
  console::Capture capture;
  auto loaded = load_cached_user("ana@example.com");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, u);
  auto lines = capture.out_lines();
  EXPECT_EQ(lines.front(), "🔍 Loading user cache for: ana@example.com");
  EXPECT_EQ(lines.back(), "✅ User cache loaded: Ana Ünal");
  for (const auto& line : lines) EXPECT_EQ(line.find("$2b$"), std::string::npos) << line;

  auto conn = connect();
  EXPECT_EQ(
      db::test::one(conn,
                    "SELECT organisation_settings, video_recording_settings FROM "
                    "cached_user"),
      R"({"a":{"b":null,"y":[1,2.5,"x"]},"z":1}|{"chunkSize":"FIVE_MIN","effectiveEnabled":true})");
}

TEST_F(UserCache, OptionalFieldsAndNullJsonRoundTrip) {
  CachedUser u = sample();
  u.user_timezone.reset();
  u.password_hash.reset();
  u.organisation_settings = nullptr;
  save(u);
  auto conn = connect();
  EXPECT_EQ(db::test::one(conn,
                          "SELECT user_timezone, organisation_settings, password_hash "
                          "FROM cached_user"),
            "NULL|null|NULL");
  console::Capture quiet;
  auto loaded = load_cached_user(u.email);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, u);
  EXPECT_TRUE(loaded->organisation_settings.is_null());
}

TEST_F(UserCache, MissingRowIsAnErrorForLoadAndFalseForPresence) {
  save(sample("Ana@Example.com"));
  console::Capture capture;
  for (const char* email : {"nobody@example.com", "ana@example.com", "ANA@EXAMPLE.COM"}) {
    auto has = has_cached_user(email);
    ASSERT_TRUE(has.ok()) << has.error();
    EXPECT_FALSE(*has) << email;
    auto loaded = load_cached_user(email);
    ASSERT_FALSE(loaded.ok()) << email;
    EXPECT_EQ(loaded.error(), kNoRow);
  }
  EXPECT_TRUE(lines_with(capture, "✅ User cache loaded").empty());
  auto has = has_cached_user("Ana@Example.com");
  ASSERT_TRUE(has.ok());
  EXPECT_TRUE(*has);
}

TEST_F(UserCache, SaveReplacesTheWholeRowAndDropsAnOldHash) {
  save(sample());
  CachedUser second = sample();
  second.full_name = "Ana Yılmaz";
  second.cached_at += 50;
  second.password_hash.reset();
  save(second);

  auto conn = connect();
  EXPECT_EQ(db::test::one(conn,
                          "SELECT COUNT(*), full_name, cached_at, password_hash FROM "
                          "cached_user"),
            "1|Ana Yılmaz|1700000150|NULL");
  console::Capture quiet;
  auto loaded = load_cached_user(second.email);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, second);
}

TEST_F(UserCache, FileFromBeforeThePasswordColumnGainsIt) {
  {
    auto conn = connect();
    db::test::exec(conn, R"(CREATE TABLE cached_user (
        email TEXT PRIMARY KEY, user_id INTEGER NOT NULL, employee_id INTEGER NOT NULL,
        full_name TEXT NOT NULL, user_timezone TEXT, access_level TEXT NOT NULL,
        organisation TEXT NOT NULL, organisation_id INTEGER NOT NULL,
        organisation_settings TEXT NOT NULL, video_recording_settings TEXT NOT NULL,
        cached_at INTEGER NOT NULL, last_online_login INTEGER NOT NULL))");
    db::test::exec(conn, R"(INSERT INTO cached_user VALUES ('old@example.com', 1, 2, 'Old',
        NULL, 'user', 'Org', 3, '{}', '[]', 10, 20))");
  }
  console::Capture capture;
  auto loaded = load_cached_user("old@example.com");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_FALSE(loaded->password_hash.has_value());
  EXPECT_FALSE(loaded->user_timezone.has_value());
  EXPECT_EQ(loaded->full_name, "Old");
  EXPECT_EQ(loaded->last_online_login, 20);
  EXPECT_TRUE(lines_with(capture, "Creating").empty());

  auto conn = connect();
  EXPECT_EQ(db::test::one(conn,
                          "SELECT name FROM pragma_table_info('cached_user') WHERE cid = "
                          "12"),
            "password_hash");
}

TEST_F(UserCache, UnreadableRowsFailToLoadButStillCountAsPresent) {
  struct Case {
    const char* assignment;
    const char* bad_json;  // the stored text when the JSON reader is the one to fail
  };
  const Case cases[] = {
      {"organisation_settings = ''", ""},
      {"video_recording_settings = '{\"a\":1} x'", "{\"a\":1} x"},
      {"user_id = 'forty-one'", nullptr},
      {"cached_at = 1.5", nullptr},
  };
  for (const Case& c : cases) {
    save(sample());
    {
      // Only a file written by something else can hold such a row.
      auto conn = connect();
      db::test::exec(conn, std::string("UPDATE cached_user SET ") + c.assignment);
    }
    console::Capture capture;
    auto loaded = load_cached_user("ana@example.com");
    ASSERT_FALSE(loaded.ok()) << c.assignment;
    if (c.bad_json) {
      EXPECT_EQ(loaded.error(), json::parse(c.bad_json).error().text());
    } else {
      EXPECT_FALSE(loaded.error().empty());
      EXPECT_NE(loaded.error(), kNoRow) << c.assignment;
    }
    EXPECT_TRUE(lines_with(capture, "✅ User cache loaded").empty());
    auto has = has_cached_user("ana@example.com");
    ASSERT_TRUE(has.ok());
    EXPECT_TRUE(*has) << c.assignment;
  }
}

TEST_F(UserCache, ClearAndLastOnlineLoginTolerateAMissingRow) {
  save(sample());
  {
    console::Capture capture;
    ASSERT_TRUE(clear_cached_user("nobody@example.com").ok());
    auto lines = capture.out_lines();
    EXPECT_EQ(lines.front(), "🗑️  Clearing user cache for: nobody@example.com");
    EXPECT_EQ(lines.back(), "✅ User cache cleared");
    ASSERT_TRUE(update_last_online_login("nobody@example.com").ok());
  }
  auto conn = connect();
  EXPECT_EQ(db::test::rows(conn, "SELECT email, last_online_login FROM cached_user"),
            (Strings{"ana@example.com|1700000200"}));

  set_now(kStart + 3600);
  {
    console::Capture capture;
    ASSERT_TRUE(update_last_online_login("ana@example.com").ok());
    EXPECT_TRUE(lines_with(capture, "Saving").empty());
  }
  EXPECT_EQ(db::test::one(conn, "SELECT cached_at, last_online_login FROM cached_user"),
            "1700000100|1700003600");

  console::Capture quiet;
  ASSERT_TRUE(clear_cached_user("ana@example.com").ok());
  EXPECT_EQ(db::test::one(conn, "SELECT COUNT(*) FROM cached_user"), "0");
}

// Openings overlap freely: several first uses at once each create what is missing or find it.
TEST_F(UserCache, OverlappingFirstUsesAllSucceed) {
  // Another program holds the write lock of the brand-new file while the first uses start, so
  // every one of them meets a file that is still being created.
  sqlite3* raw = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(db_file().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
      SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> other(raw, &sqlite3_close);
  // Its commit waits, as a program's would, for first uses that are reading the file meanwhile.
  sqlite3_busy_timeout(raw, 10'000);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  console::Capture quiet;
  std::vector<std::thread> threads;
  std::vector<std::string> failures(6);
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([i, &failures] {
      auto saved = save_cached_user(sample(fmt::format("user{}@example.com", i)));
      if (!saved) failures[i] = saved.error();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  auto conn = connect();
  EXPECT_EQ(db::test::one(conn, "SELECT COUNT(*) FROM cached_user"), "6");
}

TEST_F(UserCache, FailuresPassTheUnderlyingTextOn) {
  // Not a database at all.
  fs::create_directories(data_dir());
  dir_.write(fs::relative(db_file(), dir_.path()).string(), "this is not an SQLite file, honest");
  console::Capture capture;
  auto saved = save_cached_user(sample());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "file is not a database");
  EXPECT_TRUE(lines_with(capture, "✅").empty());
}

TEST_F(UserCache, NoDataFolderFailsWithTheFolderError) {
  block_data_folder();
  console::Capture capture;
  auto has = has_cached_user("ana@example.com");
  ASSERT_FALSE(has.ok());
  EXPECT_FALSE(has.error().empty());
  EXPECT_TRUE(lines_with(capture, "User cache database path").empty());
}

}  // namespace
}  // namespace vl::storage
