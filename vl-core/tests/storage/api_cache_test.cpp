#include "storage/api_cache.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cache_fixture.h"

namespace vl::storage {
namespace {

using test::lines_with;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Each kind with the words its texts use.
struct Kind {
  ApiCacheKind kind;
  const char* name;         // "/me", "projects", "breaks"
  const char* capitalised;  // "/me", "Projects", "Breaks"
};
const Kind kKinds[] = {{ApiCacheKind::Me, "/me", "/me"},
                       {ApiCacheKind::Projects, "projects", "Projects"},
                       {ApiCacheKind::Breaks, "breaks", "Breaks"}};

class ApiCache : public test::CacheFolder {
 protected:
  static constexpr std::string_view kFile = "api_cache.db";
  fs::path db_file() { return data_dir() / kFile; }
  db::Connection connect() { return CacheFolder::connect(kFile); }

  void save(ApiCacheKind kind, std::int64_t user, std::string_view data) {
    console::Capture quiet;
    auto r = save_api_cache(kind, user, data);
    ASSERT_TRUE(r.ok()) << r.error();
  }

  std::optional<ApiCacheEntry> read(ApiCacheKind kind, std::int64_t user) {
    console::Capture quiet;
    auto r = read_api_cache(kind, user);
    EXPECT_TRUE(r.ok()) << r.error();
    return r ? *r : std::nullopt;
  }
};

TEST_F(ApiCache, FirstReadCreatesTheFileAndTablesAndFindsNothing) {
  ASSERT_TRUE(nothing_created());
  console::Capture capture;
  auto entry = read_api_cache(ApiCacheKind::Me, 42);
  ASSERT_TRUE(entry.ok()) << entry.error();
  EXPECT_FALSE(entry->has_value());
  EXPECT_TRUE(capture.contains("ℹ️ No /me cache found for user_id: 42"));

  auto path = get_api_cache_db_path();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, db_file());
  EXPECT_EQ(mode_of(*path), 0600u);
  auto conn = connect();
  EXPECT_EQ(db::test::rows(conn,
                           "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY "
                           "name"),
            (Strings{"api_cache_breaks", "api_cache_me", "api_cache_projects"}));
  for (const char* table : {"api_cache_me", "api_cache_projects", "api_cache_breaks"}) {
    EXPECT_EQ(db::test::rows(conn, fmt::format("SELECT name || ' ' || type || ' ' || pk FROM "
                                               "pragma_table_info('{}')",
                                               table)),
              (Strings{"user_id INTEGER 1", "data TEXT 0", "cached_at INTEGER 0",
                       "expires_at INTEGER 0"}))
        << table;
  }
}

TEST_F(ApiCache, SavedTextComesBackUnchangedForEveryKind) {
  const char* texts[] = {R"({"id":1,"name":"Ünal","list":[1,2]})", "not json at all {", "",
                         "line\nbreak \"quoted\" \\ tab\t"};
  for (const Kind& k : kKinds) {
    for (const char* text : texts) {
      console::Capture capture;
      auto saved = save_api_cache(k.kind, 5, text);
      ASSERT_TRUE(saved.ok()) << saved.error();
      EXPECT_EQ(*saved, fmt::format("✅ {} data cached successfully", k.capitalised));
      EXPECT_EQ(lines_with(capture, "Saving"),
                k.kind == ApiCacheKind::Projects ? Strings{"💾 Saving projects data for user_id: 5"}
                                                 : Strings{});
      auto entry = read(k.kind, 5);
      ASSERT_TRUE(entry.has_value()) << k.name;
      EXPECT_EQ(*entry, (ApiCacheEntry{5, text, kStart, kStart + 604'800}));
    }
  }
}

TEST_F(ApiCache, SecondSaveReplacesTheRow) {
  save(ApiCacheKind::Breaks, 3, "first");
  set_now(kStart + 100);
  save(ApiCacheKind::Breaks, 3, "second");
  auto conn = connect();
  EXPECT_EQ(db::test::rows(conn, "SELECT * FROM api_cache_breaks"),
            (Strings{fmt::format("3|second|{}|{}", kStart + 100, kStart + 100 + 604'800)}));
}

TEST_F(ApiCache, ValidThroughTheSecondOfExpiryThenServedNoMore) {
  for (const Kind& k : kKinds) {
    set_now(kStart);
    save(k.kind, 9, "payload");
    const std::int64_t expires = kStart + 604'800;

    set_now(expires);
    auto last = read(k.kind, 9);
    ASSERT_TRUE(last.has_value()) << k.name << " is valid during its expiry second";
    EXPECT_EQ(last->expires_at, expires);

    set_now(expires + 1);
    console::Capture capture;
    auto gone = read_api_cache(k.kind, 9);
    ASSERT_TRUE(gone.ok()) << gone.error();
    EXPECT_FALSE(gone->has_value()) << k.name;
    EXPECT_EQ(capture.out_lines(), Strings{fmt::format("⚠️ {} cache expired (expired at: {})",
                                                       k.capitalised, expires)});

    auto conn = connect();
    EXPECT_EQ(db::test::one(conn, fmt::format("SELECT COUNT(*) FROM {} WHERE user_id = 9",
                                              api_cache_table(k.kind))),
              "1")
        << "the expired row stays";
  }
}

TEST_F(ApiCache, RowsAreKeptApartByUserAndKind) {
  save(ApiCacheKind::Me, 7, "me 7");
  save(ApiCacheKind::Breaks, 7, "breaks 7");
  save(ApiCacheKind::Projects, 8, "projects 8");
  save(ApiCacheKind::Projects, 7, "projects 7");
  save(ApiCacheKind::Me, 0, "me 0");
  save(ApiCacheKind::Me, -3, "me -3");
  save(ApiCacheKind::Me, INT64_MIN, "me min");

  struct Expect {
    ApiCacheKind kind;
    std::int64_t user;
    std::optional<std::string> data;
  };
  const Expect expected[] = {
      {ApiCacheKind::Me, 7, "me 7"},
      {ApiCacheKind::Breaks, 7, "breaks 7"},
      {ApiCacheKind::Projects, 7, "projects 7"},
      {ApiCacheKind::Projects, 8, "projects 8"},
      {ApiCacheKind::Me, 8, std::nullopt},
      {ApiCacheKind::Breaks, 8, std::nullopt},
      {ApiCacheKind::Me, 0, "me 0"},
      {ApiCacheKind::Me, -3, "me -3"},
      {ApiCacheKind::Me, 3, std::nullopt},
      {ApiCacheKind::Me, INT64_MIN, "me min"},
  };
  for (const Expect& e : expected) {
    auto entry = read(e.kind, e.user);
    EXPECT_EQ(entry ? std::optional<std::string>(entry->data) : std::nullopt, e.data)
        << api_cache_table(e.kind) << " " << e.user;
  }
}

TEST_F(ApiCache, ClearRemovesOneRowAndSucceedsWithoutOne) {
  save(ApiCacheKind::Projects, 7, "p");
  save(ApiCacheKind::Me, 7, "m");
  for (const Kind& k : kKinds) {
    console::Capture capture;
    auto cleared = clear_api_cache(k.kind, 7);
    ASSERT_TRUE(cleared.ok()) << cleared.error();
    const std::string done = fmt::format("✅ {} cache cleared", k.capitalised);
    EXPECT_EQ(*cleared, done);
    EXPECT_EQ(capture.out_lines(),
              (Strings{fmt::format("🗑️ Clearing {} cache for user_id: 7", k.name), done}));
    EXPECT_FALSE(read(k.kind, 7).has_value());
  }
}

TEST_F(ApiCache, RowsWithUnreadableColumnsFailAsALoadFailure) {
  save(ApiCacheKind::Projects, 4, "fine");
  {
    auto conn = connect();
    db::test::exec(conn, "UPDATE api_cache_projects SET expires_at = 'soon'");
  }
  console::Capture quiet;
  auto entry = read_api_cache(ApiCacheKind::Projects, 4);
  ASSERT_FALSE(entry.ok());
  EXPECT_TRUE(entry.error().starts_with("Failed to load projects cache: ")) << entry.error();
}

TEST_F(ApiCache, FolderAndFileFailuresNameTheirStep) {
  {
    // A folder where the file should be: the folder exists, the database cannot be opened.
    fs::create_directories(db_file());
    console::Capture quiet;
    for (const Kind& k : kKinds) {
      auto saved = save_api_cache(k.kind, 1, "x");
      ASSERT_FALSE(saved.ok());
      EXPECT_TRUE(saved.error().starts_with("Failed to connect to API cache database: "))
          << saved.error();
      auto cleared = clear_api_cache(k.kind, 1);
      ASSERT_FALSE(cleared.ok());
      EXPECT_EQ(cleared.error(), saved.error());
      auto entry = read_api_cache(k.kind, 1);
      ASSERT_FALSE(entry.ok());
      EXPECT_EQ(entry.error(), saved.error());
    }
  }
  block_data_folder();
  console::Capture quiet;
  auto path = get_api_cache_db_path();
  ASSERT_FALSE(path.ok());
  EXPECT_TRUE(path.error().starts_with("Failed to create data directory: ")) << path.error();
  auto entry = read_api_cache(ApiCacheKind::Me, 1);
  ASSERT_FALSE(entry.ok());
  EXPECT_EQ(entry.error(), path.error());
}

}  // namespace
}  // namespace vl::storage
