#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"
#include "db/statement.h"

namespace vl::storage {

// Opens a cache file with `open` (which gives a Result<std::unique_ptr<db::Pool>>), prepares
// `sql` on a connection of that pool and hands the statement to `use`, whose Result is the
// answer. The opening's error is passed on as it is; a connection or preparation failure is
// turned into text by `sql_error(const db::SqlError&)`. Statement, connection and pool are
// closed, in that order, before this returns.
template <typename Open, typename SqlErrorText, typename Use>
auto with_statement(Open&& open, std::string_view sql, SqlErrorText&& sql_error, Use&& use)
    -> std::invoke_result_t<Use&, db::Statement&> {
  auto pool = open();
  if (!pool) return Err{std::string(pool.error())};
  auto conn = (*pool)->acquire();
  if (!conn) return Err{std::string(sql_error(conn.error()))};
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return Err{std::string(sql_error(stmt.error()))};
  return use(*stmt);
}

}  // namespace vl::storage
