#include "db/database.h"

#include <atomic>
#include <system_error>

#include "db/schema.h"
#include "device/folders.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace vl::db {

namespace {
// Set once by init_db and never cleared: the pool lives until the process ends, so a pointer
// handed out earlier stays valid.
std::atomic<Pool*> db_pool_cell{nullptr};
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

  PoolOptions options;
  options.path = *path;
  auto pool = Pool::open(std::move(options));
  if (!pool) return Err{DbError::driver(std::move(pool).take_error())};
  if (auto r = run_migrations(**pool); !r) return r;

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
