#include "db/database.h"

#include <fmt/format.h>

#include <atomic>
#include <system_error>

#include "db/schema.h"
#include "device/folders.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/local_time.h"

namespace vl::db {

namespace {
// Set once by init_db and never cleared: the pool lives until the process ends, so a pointer
// handed out earlier stays valid.
std::atomic<Pool*> db_pool_cell{nullptr};
}  // namespace

namespace {

// SQLite's verdict on a file that is no database, or one whose pages are damaged.
bool is_unreadable_file(const DbError& error) {
  const SqlError* sql = error.sql();
  if (!sql) return false;
  const int primary = sql->code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Opens the pool and brings the schema up to date.
Result<std::unique_ptr<Pool>, DbError> open_migrated(const std::filesystem::path& path) {
  PoolOptions options;
  options.path = path;
  auto pool = Pool::open(std::move(options));
  if (!pool) return Err{DbError::driver(std::move(pool).take_error())};
  if (auto r = run_migrations(**pool); !r) return Err{std::move(r).take_error()};
  return std::move(pool).value();
}

// Moves the file (and its journal files) to a free name beside it that carries the time;
// answers the new name of the file.
Result<std::filesystem::path> keep_aside(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  const std::string stamp = platform::local_compact_stamp(platform::clock().now());
  fs::path kept;
  for (int n = 0;; ++n) {
    std::string name = n > 0
                           ? fmt::format("{}.unreadable-{}-{}", path.filename().string(), stamp, n)
                           : fmt::format("{}.unreadable-{}", path.filename().string(), stamp);
    kept = path.parent_path() / name;
    std::error_code ec;
    if (!fs::exists(kept, ec) && !ec) break;
    if (n > 1000) return Err{std::string("no free name beside the file")};
  }
  std::error_code ec;
  fs::rename(path, kept, ec);
  if (ec) return Err{ec.message()};
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path journal = path;
    journal += suffix;
    fs::path journal_kept = kept;
    journal_kept += suffix;
    if (fs::exists(journal, ec)) fs::rename(journal, journal_kept, ec);
  }
  return kept;
}

}  // namespace

Result<std::filesystem::path, DbError> get_db_path() {
  auto dir = device::get_app_data_dir();
  if (!dir) return Err{DbError::config(dir.error())};
  return *dir / "vantrell.db";
}

Status<DbError> init_db() {
  auto path = get_db_path();
  if (!path) return Err{std::move(path).take_error()};
  if (path->has_parent_path()) {
    if (auto dir = device::create_private_dir(path->parent_path()); !dir)
      return Err{DbError::io(dir.error())};
  }
  console::outf("🗄️  Database path: {}", path->string());

  auto pool = open_migrated(*path);
  if (!pool && is_unreadable_file(pool.error())) {
    // Left as it is, the file would fail every later start the same way: keep it for
    // inspection and start a new one.
    auto kept = keep_aside(*path);
    if (!kept) return Err{std::move(pool).take_error()};
    console::errf(
        "⚠️ The database file could not be read ({}); kept it as {} and created a new one",
        pool.error().display(), kept->string());
    pool = open_migrated(*path);
  }
  if (!pool) return Err{std::move(pool).take_error()};

  Pool* expected = nullptr;
  if (!db_pool_cell.compare_exchange_strong(expected, pool->get(), std::memory_order_acq_rel))
    return Err{DbError::already_initialised()};  // the new pool closes here
  (void)pool->release();
  console::out("✅ Database initialised successfully");
  return ok_unit;
}

Result<Pool*, NoPool> db_pool() {
  if (Pool* p = try_db_pool()) return p;
  return Err{NoPool{}};
}

Pool* try_db_pool() { return db_pool_cell.load(std::memory_order_acquire); }

}  // namespace vl::db
