#include "storage/api_cache.h"

#include <fmt/format.h>

#include "device/folders.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "storage/one_statement.h"

namespace vl::storage {

namespace {

namespace fs = std::filesystem;

// How a kind names itself in its texts: "Failed to load {name} cache", "{Name} cache
// cleared".
struct KindNames {
  std::string_view table;
  std::string_view name;
  std::string_view capitalised;
};

const KindNames& names(ApiCacheKind kind) {
  static constexpr KindNames kMe{"api_cache_me", "/me", "/me"};
  static constexpr KindNames kProjects{"api_cache_projects", "projects", "Projects"};
  static constexpr KindNames kBreaks{"api_cache_breaks", "breaks", "Breaks"};
  switch (kind) {
    case ApiCacheKind::Me:
      return kMe;
    case ApiCacheKind::Projects:
      return kProjects;
    case ApiCacheKind::Breaks:
      break;
  }
  return kBreaks;
}

constexpr ApiCacheKind kKinds[] = {ApiCacheKind::Me, ApiCacheKind::Projects, ApiCacheKind::Breaks};

std::int64_t now_seconds() { return platform::clock().now().seconds; }

// Opens the cache and runs `use` on `sql`; a connection or preparation failure is answered
// as "{what}: {the access layer's text}".
template <typename Use>
auto with_api_cache(std::string_view sql, std::string what, Use&& use) {
  return with_statement(
      &init_api_cache_db, sql,
      [&what](const db::SqlError& e) { return fmt::format("{}: {}", what, e.message); },
      std::forward<Use>(use));
}

}  // namespace

std::string_view api_cache_table(ApiCacheKind kind) { return names(kind).table; }

Result<fs::path> get_api_cache_db_path() {
  auto dir = device::get_data_dir();
  if (!dir) return Err{fmt::format("Failed to create data directory: {}", dir.error())};
  return *dir / "api_cache.db";
}

Result<std::unique_ptr<db::Pool>> init_api_cache_db() {
  auto path = get_api_cache_db_path();
  if (!path) return Err{path.error()};

  // A missing file is created, owner-only, by the first connection.
  auto pool = db::Pool::open(db::PoolOptions{.path = *path});
  if (!pool)
    return Err{fmt::format("Failed to connect to API cache database: {}", pool.error().message)};

  {
    auto conn = (*pool)->acquire();
    if (!conn)
      return Err{fmt::format("Failed to connect to API cache database: {}", conn.error().message)};
    for (ApiCacheKind kind : kKinds) {
      std::string_view table = names(kind).table;
      auto created = (*conn)->execute(fmt::format(
          "CREATE TABLE IF NOT EXISTS {} (user_id INTEGER PRIMARY KEY, data TEXT NOT NULL, "
          "cached_at INTEGER NOT NULL, expires_at INTEGER NOT NULL)",
          table));
      if (!created)
        return Err{fmt::format("Failed to create {} table: {}", table, created.error().message)};
    }
  }
  return std::move(pool).value();
}

Result<std::optional<ApiCacheEntry>> read_api_cache(ApiCacheKind kind, std::int64_t user_id) {
  const KindNames& n = names(kind);
  const std::string failure = fmt::format("Failed to load {} cache", n.name);
  const std::string sql =
      fmt::format("SELECT user_id, data, cached_at, expires_at FROM {} WHERE user_id = ?", n.table);
  return with_api_cache(
      sql, failure, [&](db::Statement& stmt) -> Result<std::optional<ApiCacheEntry>> {
        auto fail = [&](const db::SqlError& e) {
          return fmt::format("{}: {}", failure, e.message);
        };
        stmt.bind(1, user_id);
        auto row = stmt.step();
        if (!row) return Err{fail(row.error())};
        if (!*row) {
          console::outf("ℹ️ No {} cache found for user_id: {}", n.name, user_id);
          return std::optional<ApiCacheEntry>{};
        }
        auto id = stmt.get_int64("user_id");
        if (!id) return Err{fail(id.error())};
        auto data = stmt.get_text("data");
        if (!data) return Err{fail(data.error())};
        auto cached_at = stmt.get_int64("cached_at");
        if (!cached_at) return Err{fail(cached_at.error())};
        auto expires_at = stmt.get_int64("expires_at");
        if (!expires_at) return Err{fail(expires_at.error())};
        if (*expires_at < now_seconds()) {
          console::outf("⚠️ {} cache expired (expired at: {})", n.capitalised, *expires_at);
          return std::optional<ApiCacheEntry>{};
        }
        return std::optional<ApiCacheEntry>(
            ApiCacheEntry{*id, std::move(*data), *cached_at, *expires_at});
      });
}

Result<std::string> save_api_cache(ApiCacheKind kind, std::int64_t user_id, std::string_view data) {
  const KindNames& n = names(kind);
  const std::string failure = fmt::format("Failed to save {} cache", n.name);
  const std::string sql = fmt::format(
      "INSERT INTO {} (user_id, data, cached_at, expires_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT(user_id) DO UPDATE SET data = excluded.data, "
      "cached_at = excluded.cached_at, expires_at = excluded.expires_at",
      n.table);
  return with_api_cache(sql, failure, [&](db::Statement& stmt) -> Result<std::string> {
    const std::int64_t now = now_seconds();
    if (kind == ApiCacheKind::Projects)
      console::outf("💾 Saving projects data for user_id: {}", user_id);
    stmt.bind_all(user_id, data, now, now + kApiCacheValiditySeconds);
    if (auto r = stmt.run(); !r) return Err{fmt::format("{}: {}", failure, r.error().message)};
    return fmt::format("✅ {} data cached successfully", n.capitalised);
  });
}

Result<std::string> clear_api_cache(ApiCacheKind kind, std::int64_t user_id) {
  const KindNames& n = names(kind);
  const std::string failure = fmt::format("Failed to clear {} cache", n.name);
  const std::string sql = fmt::format("DELETE FROM {} WHERE user_id = ?", n.table);
  return with_api_cache(sql, failure, [&](db::Statement& stmt) -> Result<std::string> {
    console::outf("🗑️ Clearing {} cache for user_id: {}", n.name, user_id);
    stmt.bind(1, user_id);
    if (auto r = stmt.run(); !r) return Err{fmt::format("{}: {}", failure, r.error().message)};
    std::string done = fmt::format("✅ {} cache cleared", n.capitalised);
    console::out(done);
    return done;
  });
}

}  // namespace vl::storage
