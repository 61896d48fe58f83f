#pragma once

// The user who last signed in online with each e-mail address, kept in "user_cache.db" in
// the data folder so that the same user can sign in again offline. Nothing stays open: every
// operation opens the file (creating what is missing), runs one statement and closes it.
//
// Every operation blocks on the file; a task calls it through rt::spawn_blocking. An error
// carries the text of the failure underneath (folder, SQLite, JSON) unchanged.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/pool.h"
#include "json/value.h"

namespace vl::storage {

// One row of `cached_user`, fields in column order.
struct CachedUser {
  std::string email;  // the key; case matters
  std::int64_t user_id = 0;
  std::int64_t employee_id = 0;
  std::string full_name;
  std::optional<std::string> user_timezone;
  std::string access_level;
  std::string organisation;
  std::int64_t organisation_id = 0;
  json::Value organisation_settings;
  json::Value video_recording_settings;
  std::int64_t cached_at = 0;          // Unix seconds
  std::int64_t last_online_login = 0;  // Unix seconds
  // The bcrypt hash of the password; never the password, never shown.
  std::optional<std::string> password_hash;

  friend bool operator==(const CachedUser&, const CachedUser&) = default;
};

// The folder's "user_cache.db", created (owner-only) with its table when missing. The pool is
// made for this one use; the caller drops it when done.
Result<std::unique_ptr<db::Pool>> init_user_cache_db();

// Writes the whole row of the user's e-mail, replacing any row there (a user without a hash
// leaves the row without one).
Status<> save_cached_user(const CachedUser& user);

// The row of the e-mail. A missing row is an error too (its text says no row was returned);
// ask has_cached_user first to tell the two apart.
Result<CachedUser> load_cached_user(std::string_view email);

Result<bool> has_cached_user(std::string_view email);

// Deletes the row of the e-mail; no row is no failure.
Status<> clear_cached_user(std::string_view email);

// Moves the row's last online login to now; no row is no failure.
Status<> update_last_online_login(std::string_view email);

}  // namespace vl::storage
