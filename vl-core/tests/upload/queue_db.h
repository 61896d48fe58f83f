#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../db/db_test_util.h"
#include "db/pool.h"
#include "db/schema.h"
#include "testing/temp_dir.h"
#include "upload/upload_queue.h"

namespace vl::upload::test {

// A database file migrated by the program's schema set-up, with the upload worker's own pool
// on it and a plain connection for looking at the rows.
class QueueDb : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Capture quiet;
    {
      auto main_pool = db::Pool::open(db::PoolOptions{.path = db_path()});
      ASSERT_TRUE(main_pool.ok());
      ASSERT_TRUE(db::run_migrations(**main_pool).ok());
    }
    auto pool = db::Pool::open(db::PoolOptions{.path = db_path()});
    ASSERT_TRUE(pool.ok());
    pool_ = std::move(pool).value();
  }

  std::filesystem::path db_path() const { return dir_ / "vantrell.db"; }
  std::shared_ptr<db::Pool> pool() const { return pool_; }

  db::Connection& conn() {
    if (!conn_) {
      auto c = db::Connection::open(db_path());
      EXPECT_TRUE(c.ok());
      conn_.emplace(std::move(c).value());
    }
    return *conn_;
  }
  std::vector<std::string> rows(std::string_view sql) { return db::test::rows(conn(), sql); }
  std::string one(std::string_view sql) { return db::test::one(conn(), sql); }
  void exec(std::string_view sql) { db::test::exec(conn(), sql); }

  // A screenshot job of the user for a file of that name (written unless told otherwise).
  UploadJob job(std::string_view name, std::string_view user = "7", bool write_file = true) {
    const auto path = write_file
                          ? dir_.write(fmt::format("media/{}", name), fmt::format("<{}>", name))
                          : dir_ / "media" / name;
    UploadJob j;
    j.file_path = path.string();
    j.file_type = std::string(kScreenshotType);
    j.user_id = std::string(user);
    j.org_id = "3";
    j.structured_filename = fmt::format("3/{}/2025-03-04/{}", user, name);
    j.description = fmt::format("Screenshot - app - {}", name);
    j.tags = tags_to_json({"screenshot", "desktop"});
    j.app_name = "app";
    j.window_title = std::string(name);
    return j;
  }
  std::int64_t add(const UploadJob& j) {
    auto id = insert_upload_row(*pool_, j);
    EXPECT_TRUE(id.ok());
    return id ? *id : -1;
  }
  // Sets a row's queue time `seconds` before now.
  void age(std::int64_t id, std::int64_t seconds) {
    exec(fmt::format(
        "UPDATE upload_queue SET created_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-{} seconds') "
        "WHERE id = {}",
        seconds, id));
  }
  std::string state(std::int64_t id) {
    return one(
        fmt::format("SELECT status || '|' || retry_count || '|' || IFNULL(last_error, 'NULL') FROM "
                    "upload_queue WHERE id = {}",
                    id));
  }

  testing::TempDir dir_;

 private:
  std::shared_ptr<db::Pool> pool_;
  std::optional<db::Connection> conn_;
};

}  // namespace vl::upload::test
