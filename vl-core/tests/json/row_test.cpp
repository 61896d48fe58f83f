#include "json/row.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace vl::json::testing {

struct Visit {
  std::string id;
  std::int64_t started = 0;
  std::int32_t count = 0;
  double score = 0;
  std::optional<std::string> url;
  std::optional<std::int64_t> project;
  std::optional<double> rating;
  std::string label;
};
constexpr auto json_fields(Tag<Visit>) {
  using R = Visit;
  return record("Visit", field("id", &R::id), field("started", &R::started),
                field("count", &R::count), field("score", &R::score), field("url", &R::url),
                field("project", &R::project), field("rating", &R::rating),
                field("label", &R::label).column("label_text"));
}

namespace {

// A real database file with one table of visits.
class RowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open((dir_ / "rows.db").c_str(), &db_), SQLITE_OK);
    exec(
        "CREATE TABLE visits (id, started, count, score, url, project, rating, label_text, "
        "extra)");
  }
  void TearDown() override { sqlite3_close(db_); }

  void exec(const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
  }

  // Inserts one row of the given values and reads it back with `select`.
  Result<Visit> read(const std::string& values,
                     const std::string& select = "SELECT * FROM visits") {
    exec("DELETE FROM visits");
    exec("INSERT INTO visits VALUES (" + values + ")");
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, select.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    auto row = read_row<Visit>(stmt);
    sqlite3_finalize(stmt);
    return row;
  }

  vl::testing::TempDir dir_;
  sqlite3* db_ = nullptr;
};

TEST_F(RowTest, ReadsColumnsByNameInAnyOrder) {
  auto row = read("'a', 1700000000, 3, 0.5, 'u', 9, 4.5, 'l\xC3\xA9', 'x'",
                  "SELECT extra, label_text, rating, project, url, score, count, started, id "
                  "FROM visits");
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(row->id, "a");
  EXPECT_EQ(row->started, 1700000000);
  EXPECT_EQ(row->count, 3);
  EXPECT_EQ(row->score, 0.5);
  EXPECT_EQ(row->url, "u");
  EXPECT_EQ(row->project, 9);
  EXPECT_EQ(row->rating, 4.5);
  EXPECT_EQ(row->label, "l\xC3\xA9");
}

TEST_F(RowTest, NullGivesAbsentOrZero) {
  auto row = read("NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL");
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(row->id, "");
  EXPECT_EQ(row->started, 0);
  EXPECT_EQ(row->count, 0);
  EXPECT_EQ(row->score, 0.0);
  EXPECT_FALSE(row->url.has_value());
  EXPECT_FALSE(row->project.has_value());
  EXPECT_FALSE(row->rating.has_value());
}

TEST_F(RowTest, Faults) {
  struct Case {
    std::string values;
    std::string message;
  } cases[] = {
      {"'a', 1.5, 0, 0.0, NULL, NULL, NULL, '', NULL",
       "error occurred while decoding column \"started\": mismatched types; i64 field (SQL "
       "INTEGER) cannot hold an SQL REAL value"},
      {"'a', 'x', 0, 0.0, NULL, NULL, NULL, '', NULL",
       "error occurred while decoding column \"started\": mismatched types; i64 field (SQL "
       "INTEGER) cannot hold an SQL TEXT value"},
      {"'a', 1, 0, 1, NULL, NULL, NULL, '', NULL",
       "error occurred while decoding column \"score\": mismatched types; f64 field (SQL REAL) "
       "cannot hold an SQL INTEGER value"},
      {"x'61', 1, 0, 1.0, NULL, NULL, NULL, '', NULL",
       "error occurred while decoding column \"id\": mismatched types; text field (SQL TEXT) "
       "cannot hold an SQL BLOB value"},
      {"'a', 1, 2147483648, 1.0, NULL, NULL, NULL, '', NULL",
       "error occurred while decoding column \"count\": out of range integral type conversion "
       "attempted"},
      {"'a', 1, -2147483649, 1.0, NULL, NULL, NULL, '', NULL",
       "error occurred while decoding column \"count\": out of range integral type conversion "
       "attempted"},
      {"'a', 1, 0, 1.0, CAST(x'61C328' AS TEXT), NULL, NULL, '', NULL",
       "error occurred while decoding column \"url\": invalid utf-8 sequence of 1 bytes from "
       "index 1"},
      {"'a', 1, 0, 1.0, CAST(x'61F09F98' AS TEXT), NULL, NULL, '', NULL",
       "error occurred while decoding column \"url\": incomplete utf-8 byte sequence from index "
       "1"},
      {"'a', 1, 0, 1.0, NULL, 2.0, NULL, '', NULL",
       "error occurred while decoding column \"project\": mismatched types; i64 field (SQL "
       "INTEGER) cannot hold an SQL REAL value"},
      // Two bad columns: the first field in declaration order is named.
      {"'a', 1, 0, 1, NULL, NULL, NULL, x'00', NULL",
       "error occurred while decoding column \"score\": mismatched types; f64 field (SQL REAL) "
       "cannot hold an SQL INTEGER value"},
  };
  for (const auto& c : cases) {
    auto row = read(c.values);
    ASSERT_FALSE(row.ok()) << c.values;
    EXPECT_EQ(row.error(), c.message) << c.values;
  }
  EXPECT_TRUE(read("'a', 1, 2147483647, 1.0, NULL, NULL, NULL, '', NULL").ok());
}

TEST_F(RowTest, MissingColumn) {
  auto row = read("'a', 1, 0, 1.0, NULL, NULL, NULL, '', NULL",
                  "SELECT id, started, count, score, url, project, rating, label_text AS label "
                  "FROM visits");
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error(), "no column found for name: label_text");
}

}  // namespace
}  // namespace vl::json::testing
