#pragma once

#include <string_view>

#include "base/result.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// Creates the tables and indexes that are missing and brings files of earlier versions up to
// date, all in one transaction taken with the write lock (a second migrator waits for it).
// On failure the file is left exactly as it was.
Status<DbError> run_migrations(Pool& pool);

// Runs `alter_sql` unless `table` already has `column`.
Status<DbError> add_column_if_missing(Connection& conn, std::string_view table,
                                      std::string_view column, std::string_view alter_sql);

}  // namespace vl::db
