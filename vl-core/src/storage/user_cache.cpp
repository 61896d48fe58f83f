#include "storage/user_cache.h"

#include <fmt/format.h>

#include <system_error>
#include <type_traits>

#include "device/folders.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "storage/one_statement.h"

namespace vl::storage {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCreateTable = R"(CREATE TABLE IF NOT EXISTS cached_user (
    email TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    employee_id INTEGER NOT NULL,
    full_name TEXT NOT NULL,
    user_timezone TEXT,
    access_level TEXT NOT NULL,
    organisation TEXT NOT NULL,
    organisation_id INTEGER NOT NULL,
    organisation_settings TEXT NOT NULL,
    video_recording_settings TEXT NOT NULL,
    cached_at INTEGER NOT NULL,
    last_online_login INTEGER NOT NULL
))";

// Files made before the column existed gain it here; every later opening is refused with a
// duplicate-column error, which is expected.
constexpr std::string_view kAddPasswordHash =
    "ALTER TABLE cached_user ADD COLUMN password_hash TEXT";

constexpr std::string_view kColumns =
    "email, user_id, employee_id, full_name, user_timezone, access_level, organisation, "
    "organisation_id, organisation_settings, video_recording_settings, cached_at, "
    "last_online_login, password_hash";

// The error of a lookup that expected a row and found none.
constexpr std::string_view kNoRow =
    "no rows returned by a query that expected to return at least one row";

std::int64_t now_seconds() { return platform::clock().now().seconds; }

std::string sql_text(const db::SqlError& e) { return e.message; }

// Opens the cache and runs `use` on `sql` prepared on a connection of its own.
template <typename Use>
auto with_user_cache(std::string_view sql, Use&& use) {
  return with_statement(&init_user_cache_db, sql, &sql_text, std::forward<Use>(use));
}

// Runs a statement that gives no rows, `args` bound in order.
template <typename... Args>
Status<> run_one(std::string_view sql, const Args&... args) {
  return with_user_cache(sql, [&](db::Statement& stmt) -> Status<> {
    stmt.bind_all(args...);
    if (auto r = stmt.run(); !r) return Err{r.error().message};
    return ok_unit;
  });
}

// Moves a column's value into `out`; false, with the reason in `error`, when it did not read.
template <typename T, typename E>
bool take(Result<T, E> r, T& out, std::string& error) {
  if (!r) {
    if constexpr (std::is_same_v<E, db::SqlError>) {
      error = r.error().message;
    } else {
      error = r.error().text();
    }
    return false;
  }
  out = std::move(r).value();
  return true;
}

bool take_json(const db::Statement& row, std::string_view name, json::Value& out,
               std::string& error) {
  std::string text;
  return take(row.get_text(name), text, error) && take(json::parse(text), out, error);
}

// The thirteen columns of the current row, read in table order; the first that does not
// read ends it.
Result<CachedUser> read_user(const db::Statement& row) {
  CachedUser u;
  std::string error;
  bool read = take(row.get_text("email"), u.email, error) &&
              take(row.get_int64("user_id"), u.user_id, error) &&
              take(row.get_int64("employee_id"), u.employee_id, error) &&
              take(row.get_text("full_name"), u.full_name, error) &&
              take(row.get_optional_text("user_timezone"), u.user_timezone, error) &&
              take(row.get_text("access_level"), u.access_level, error) &&
              take(row.get_text("organisation"), u.organisation, error) &&
              take(row.get_int64("organisation_id"), u.organisation_id, error) &&
              take_json(row, "organisation_settings", u.organisation_settings, error) &&
              take_json(row, "video_recording_settings", u.video_recording_settings, error) &&
              take(row.get_int64("cached_at"), u.cached_at, error) &&
              take(row.get_int64("last_online_login"), u.last_online_login, error) &&
              take(row.get_optional_text("password_hash"), u.password_hash, error);
  if (!read) return Err{std::move(error)};
  return u;
}

}  // namespace

Result<std::unique_ptr<db::Pool>> init_user_cache_db() {
  auto dir = device::get_data_dir();
  if (!dir) return Err{dir.error()};
  fs::path path = *dir / "user_cache.db";
  console::outf("📁 User cache database path: {}", path.string());

  std::error_code ec;
  bool exists = fs::exists(path, ec);
  if (ec) return Err{ec.message()};
  // The first connection creates a missing file, owner-only and in write-ahead-log mode.
  if (!exists) console::out("📦 Creating user cache database...");

  auto pool = db::Pool::open(db::PoolOptions{.path = path});
  if (!pool) return Err{pool.error().message};
  {
    auto conn = (*pool)->acquire();
    if (!conn) return Err{conn.error().message};
    if (auto r = (*conn)->execute(kCreateTable); !r) return Err{r.error().message};
    (void)(*conn)->execute(kAddPasswordHash);
  }
  console::out("✅ User cache database initialized");
  return std::move(pool).value();
}

Status<> save_cached_user(const CachedUser& user) {
  console::outf("💾 Saving user cache for: {}", user.email);
  static const std::string sql = fmt::format(
      "INSERT OR REPLACE INTO cached_user ({}) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      kColumns);
  auto r =
      run_one(sql, user.email, user.user_id, user.employee_id, user.full_name, user.user_timezone,
              user.access_level, user.organisation, user.organisation_id,
              json::dump(user.organisation_settings), json::dump(user.video_recording_settings),
              user.cached_at, user.last_online_login, user.password_hash);
  if (!r) return r;
  console::out("✅ User cache saved successfully");
  return ok_unit;
}

Result<CachedUser> load_cached_user(std::string_view email) {
  console::outf("🔍 Loading user cache for: {}", email);
  static const std::string sql =
      fmt::format("SELECT {} FROM cached_user WHERE email = ?", kColumns);
  auto user = with_user_cache(sql, [&](db::Statement& stmt) -> Result<CachedUser> {
    stmt.bind(1, email);
    auto row = stmt.step();
    if (!row) return Err{row.error().message};
    if (!*row) return Err{std::string(kNoRow)};
    return read_user(stmt);
  });
  if (user) console::outf("✅ User cache loaded: {}", user->full_name);
  return user;
}

Result<bool> has_cached_user(std::string_view email) {
  return with_user_cache("SELECT COUNT(*) as count FROM cached_user WHERE email = ?",
                         [&](db::Statement& stmt) -> Result<bool> {
                           stmt.bind(1, email);
                           auto row = stmt.step();
                           if (!row) return Err{row.error().message};
                           if (!*row) return Err{std::string(kNoRow)};
                           auto count = stmt.get_int64("count");
                           if (!count) return Err{count.error().message};
                           return *count > 0;
                         });
}

Status<> clear_cached_user(std::string_view email) {
  console::outf("🗑️  Clearing user cache for: {}", email);
  auto r = run_one("DELETE FROM cached_user WHERE email = ?", email);
  if (!r) return r;
  console::out("✅ User cache cleared");
  return ok_unit;
}

Status<> update_last_online_login(std::string_view email) {
  return with_user_cache("UPDATE cached_user SET last_online_login = ? WHERE email = ?",
                         [&](db::Statement& stmt) -> Status<> {
                           stmt.bind_all(now_seconds(), email);
                           if (auto r = stmt.run(); !r) return Err{r.error().message};
                           return ok_unit;
                         });
}

}  // namespace vl::storage
