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

// The media upload queue's table, its two indexes and its later column. The schema set-up
// and the upload worker (on its own pool) both run them, so either may come first.
inline constexpr std::string_view kCreateUploadQueue = R"(CREATE TABLE IF NOT EXISTS upload_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_path TEXT NOT NULL,
    file_type TEXT NOT NULL,
    user_id TEXT,
    org_id TEXT,
    session_id TEXT,
    structured_filename TEXT,
    description TEXT,
    tags TEXT NOT NULL DEFAULT '[]',
    app_name TEXT,
    window_title TEXT,
    status TEXT NOT NULL DEFAULT 'pending',
    retry_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
    last_attempt_at TEXT
))";
inline constexpr std::string_view kCreateUploadQueueUserStatusIndex =
    "CREATE INDEX IF NOT EXISTS idx_uq_user_status ON upload_queue (user_id, status)";
inline constexpr std::string_view kCreateUploadQueueStatusCreatedIndex =
    "CREATE INDEX IF NOT EXISTS idx_uq_status_created ON upload_queue (status, created_at)";
inline constexpr std::string_view kAddUploadQueueLastError =
    "ALTER TABLE upload_queue ADD COLUMN last_error TEXT";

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
