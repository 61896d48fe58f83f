#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/connection.h"
#include "db/pool.h"
#include "db/schema.h"
#include "json/row.h"
#include "platform/console.h"
#include "testing/temp_dir.h"

namespace vl::records_test {

// A database file with the program's own schema.
class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Capture quiet;
    auto pool = db::Pool::open({.path = dir_ / "vantrell.db"});
    ASSERT_TRUE(pool.ok()) << pool.error().message;
    pool_ = std::move(pool).value();
    auto migrated = db::run_migrations(*pool_);
    ASSERT_TRUE(migrated.ok()) << migrated.error().display();
    auto conn = db::Connection::open(dir_ / "vantrell.db");
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    conn_.emplace(std::move(conn).value());
  }

  void exec(std::string_view sql) {
    auto r = conn_->execute(sql);
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
  }

  // Every row of the query, or the first row's reading error.
  template <typename R>
  Result<std::vector<R>> read_all(std::string_view sql) {
    auto stmt = conn_->prepare(sql);
    if (!stmt) return Err{stmt.error().message};
    std::vector<R> out;
    for (;;) {
      auto step = stmt->step();
      if (!step) return Err{step.error().message};
      if (!*step) return out;
      auto row = json::read_row<R>(stmt->raw());
      if (!row) return Err{row.error()};
      out.push_back(std::move(row).value());
    }
  }

  void add_interval(std::string_view id, std::string_view columns, std::string_view values) {
    exec(fmt::format(
        "INSERT INTO activity_intervals (id, session_id, user_id, org_id, device_id, timestamp, "
        "local_timestamp, utc_timestamp, timezone, application_name, window_title, "
        "activity_type, category, interval_duration, active_duration, idle_duration, "
        "created_at, updated_at{}) VALUES ('{}', 's1', '42', '7', 'd1', 1700000000, "
        "'2023-11-15T00:13:20+02:00', '2023-11-14T22:13:20+00:00', 'Europe/Berlin', 'Code', "
        "'main.cpp', 'productive', 'Development', 60, 55, 5, 1700000001, "
        "1700000002{})",
        columns, id, values));
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Pool> pool_;
  std::optional<db::Connection> conn_;
};

}  // namespace vl::records_test
