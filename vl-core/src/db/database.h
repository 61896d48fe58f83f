#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// The database file: "vantrell.db" in the application data folder.
Result<std::filesystem::path, DbError> get_db_path();

// Opens the database, migrates it and keeps the pool for the rest of the process. Only the
// first success stores its pool; a later call answers AlreadyInitialised and changes nothing.
Status<DbError> init_db();

// The pool of init_db, or NoPool while init_db has not succeeded.
Result<Pool*, NoPool> db_pool();
// The pool of init_db, or nullptr.
Pool* try_db_pool();

}  // namespace vl::db
