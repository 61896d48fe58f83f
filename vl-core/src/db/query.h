#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"
#include "db/statement.h"
#include "json/row.h"

// Helpers the query operations share: one statement on one borrowed connection.
namespace vl::db {

// Runs one statement with `args` bound to its placeholders in order, then answers
// `after(Connection&)` on the same connection.
template <typename After, typename... Args>
auto run_then(Pool& pool, std::string_view sql, After after, const Args&... args)
    -> Result<decltype(after(std::declval<Connection&>())), SqlError> {
  auto conn = pool.acquire();
  if (!conn) return Err{std::move(conn).take_error()};
  auto stmt = (*conn)->prepare_cached(sql);
  if (!stmt) return Err{std::move(stmt).take_error()};
  stmt->bind_all(args...);
  if (auto r = stmt->run(); !r) return Err{std::move(r).take_error()};
  return after(**conn);
}

// Runs one statement with `args` bound to its placeholders in order.
template <typename... Args>
Status<SqlError> execute(Pool& pool, std::string_view sql, const Args&... args) {
  return run_then(
      pool, sql, [](Connection&) { return ok_unit; }, args...);
}

// Runs one statement with `args` bound and answers how many rows it changed.
template <typename... Args>
Result<std::int64_t, SqlError> execute_counted(Pool& pool, std::string_view sql,
                                               const Args&... args) {
  return run_then(
      pool, sql,
      [](Connection& conn) { return static_cast<std::int64_t>(sqlite3_changes64(conn.raw())); },
      args...);
}

// Runs a query with `args` bound and calls `on_row(const Statement&)` for each row; the first
// failure of the query or of `on_row` (a Status<SqlError>) ends the run with that error.
template <typename OnRow, typename... Args>
Status<SqlError> for_each_row(Pool& pool, std::string_view sql, OnRow&& on_row,
                              const Args&... args) {
  auto conn = pool.acquire();
  if (!conn) return Err{std::move(conn).take_error()};
  auto stmt = (*conn)->prepare_cached(sql);
  if (!stmt) return Err{std::move(stmt).take_error()};
  stmt->bind_all(args...);
  for (;;) {
    auto row = stmt->step();
    if (!row) return Err{std::move(row).take_error()};
    if (!*row) return ok_unit;
    if (auto r = on_row(std::as_const(*stmt)); !r) return r;
  }
}

// Runs a query with `args` bound and reads every row as the record R, its columns by name. A
// row that does not read fails the whole query; no partial list is given.
template <typename R, typename... Args>
Result<std::vector<R>, SqlError> read_rows(Pool& pool, std::string_view sql, const Args&... args) {
  std::vector<R> out;
  auto r = for_each_row(
      pool, sql,
      [&](const Statement& row) -> Status<SqlError> {
        auto record = json::read_row<R>(row.raw());
        if (!record) return Err{SqlError{SQLITE_MISMATCH, record.error()}};
        out.push_back(std::move(record).value());
        return ok_unit;
      },
      args...);
  if (!r) return Err{std::move(r).take_error()};
  return out;
}

inline Status<DbError> as_db(Status<SqlError> r) {
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return ok_unit;
}

}  // namespace vl::db
