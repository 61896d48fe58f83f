#pragma once

#include <string_view>
#include <utility>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"
#include "db/statement.h"

// Helpers the query operations share: one statement on one borrowed connection.
namespace vl::db {

// Runs one statement with `args` bound to its placeholders in order.
template <typename... Args>
Status<SqlError> execute(Pool& pool, std::string_view sql, const Args&... args) {
  auto conn = pool.acquire();
  if (!conn) return Err{std::move(conn).take_error()};
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return Err{std::move(stmt).take_error()};
  stmt->bind_all(args...);
  return stmt->run();
}

// Runs a query with `args` bound and calls `on_row(const Statement&)` for each row; the first
// failure of the query or of `on_row` (a Status<SqlError>) ends the run with that error.
template <typename OnRow, typename... Args>
Status<SqlError> for_each_row(Pool& pool, std::string_view sql, OnRow&& on_row,
                              const Args&... args) {
  auto conn = pool.acquire();
  if (!conn) return Err{std::move(conn).take_error()};
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return Err{std::move(stmt).take_error()};
  stmt->bind_all(args...);
  for (;;) {
    auto row = stmt->step();
    if (!row) return Err{std::move(row).take_error()};
    if (!*row) return ok_unit;
    if (auto r = on_row(std::as_const(*stmt)); !r) return r;
  }
}

template <typename T>
Result<T, DbError> as_db_result(Result<T, SqlError> r) {
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return std::move(r).value();
}

}  // namespace vl::db
