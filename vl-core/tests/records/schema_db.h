#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../db/db_test_util.h"
#include "base/result.h"
#include "json/row.h"

namespace vl::records_test {

// A database file with the program's own schema.
class Rows : public db::test::MigratedDb {
 protected:
  void exec(std::string_view sql) { db::test::exec(conn(), sql); }

  // Every row of the query, or the first row's reading error.
  template <typename R>
  Result<std::vector<R>> read_all(std::string_view sql) {
    auto stmt = conn().prepare(sql);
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
};

}  // namespace vl::records_test
