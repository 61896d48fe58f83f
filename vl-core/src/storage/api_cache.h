#pragma once

// The page's copies of three of the service's answers (the profile from "/me", the projects
// and the breaks), one row per user and kind in "api_cache.db" in the data folder, each valid
// for seven days from its save. The text is kept exactly as the page sent it and never read
// here. Nothing stays open: every operation opens the file (creating what is missing), runs
// one statement and closes it.
//
// Every operation blocks on the file; a task calls it through rt::spawn_blocking. Errors are
// whole texts for the page.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/pool.h"

namespace vl::storage {

enum class ApiCacheKind { Me, Projects, Breaks };

// How long a saved answer stays valid.
inline constexpr std::int64_t kApiCacheValiditySeconds = 604'800;

// One row as read back; times in Unix seconds.
struct ApiCacheEntry {
  std::int64_t user_id = 0;
  std::string data;
  std::int64_t cached_at = 0;
  std::int64_t expires_at = 0;

  friend bool operator==(const ApiCacheEntry&, const ApiCacheEntry&) = default;
};

// The kind's table: "api_cache_me", "api_cache_projects" or "api_cache_breaks".
std::string_view api_cache_table(ApiCacheKind kind);

// The full path of "api_cache.db"; creates the data folder, never the file.
Result<std::filesystem::path> get_api_cache_db_path();

// The database with its three tables, the file created (owner-only) when missing. The pool
// is made for this one use; the caller drops it when done.
Result<std::unique_ptr<db::Pool>> init_api_cache_db();

// The user's entry of the kind while it is valid (expires_at >= now); nothing when there is
// no row or only an expired one, which stays in the table.
Result<std::optional<ApiCacheEntry>> read_api_cache(ApiCacheKind kind, std::int64_t user_id);

// Stores the text for the user, replacing the kind's earlier row, valid from now for
// kApiCacheValiditySeconds. Answers the kind's confirmation ("✅ /me data cached
// successfully").
Result<std::string> save_api_cache(ApiCacheKind kind, std::int64_t user_id, std::string_view data);

// Deletes the user's row of the kind, if any. Answers the kind's confirmation ("✅ /me cache
// cleared"), which is also printed.
Result<std::string> clear_api_cache(ApiCacheKind kind, std::int64_t user_id);

}  // namespace vl::storage
