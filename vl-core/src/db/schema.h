#pragma once

#include <string_view>

#include "base/result.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// The layout the program reads and writes, kept in the file's `PRAGMA user_version`. Files of
// earlier versions carry 0 or a smaller number and are brought up to date.
inline constexpr int kSchemaVersion = 1;

// Creates the tables and indexes that are missing and brings files of earlier versions up to
// date, all in one transaction taken with the write lock (a second migrator waits for it).
// A file whose schema version is newer than kSchemaVersion is refused unchanged (a Config
// error): its tables may have been reshaped in ways this version would write past blindly.
// On failure the file is left exactly as it was.
Status<DbError> run_migrations(Pool& pool);

// Runs `alter_sql` unless `table` already has `column`.
Status<DbError> add_column_if_missing(Connection& conn, std::string_view table,
                                      std::string_view column, std::string_view alter_sql);

}  // namespace vl::db
