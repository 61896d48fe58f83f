#include "db/schema.h"

#include <fmt/format.h>

#include <cstdint>
#include <functional>

#include "platform/console.h"

namespace vl::db {

namespace {

constexpr std::string_view kActivityIntervals = R"(activity_intervals (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    user_id TEXT NOT NULL DEFAULT '',
    org_id TEXT NOT NULL DEFAULT '',
    device_id TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    local_timestamp TEXT NOT NULL,
    utc_timestamp TEXT NOT NULL,
    timezone TEXT NOT NULL,
    application_name TEXT NOT NULL,
    window_title TEXT NOT NULL,
    page_title TEXT,
    url TEXT,
    domain TEXT,
    url_path TEXT,
    activity_type TEXT NOT NULL,
    category TEXT NOT NULL,
    interval_duration INTEGER NOT NULL,
    active_duration INTEGER NOT NULL,
    idle_duration INTEGER NOT NULL,
    keystrokes INTEGER NOT NULL DEFAULT 0,
    mouse_clicks INTEGER NOT NULL DEFAULT 0,
    mouse_moves INTEGER NOT NULL DEFAULT 0,
    window_switches INTEGER NOT NULL DEFAULT 0,
    focus_score REAL NOT NULL DEFAULT 0.0,
    productivity_score REAL NOT NULL DEFAULT 0.0,
    distraction_level REAL NOT NULL DEFAULT 0.0,
    project_id INTEGER,
    project_name TEXT,
    task_id INTEGER,
    task_name TEXT,
    screenshot_path TEXT,
    unusual_patterns TEXT NOT NULL DEFAULT '[]',
    tags TEXT NOT NULL DEFAULT '[]',
    notes TEXT,
    synced_to_server INTEGER NOT NULL DEFAULT 0,
    sync_attempts INTEGER NOT NULL DEFAULT 0,
    last_sync_attempt INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
))";

constexpr std::string_view kBrowserEvents = R"(browser_events (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    user_id TEXT NOT NULL DEFAULT '',
    org_id TEXT NOT NULL DEFAULT '',
    timestamp INTEGER NOT NULL,
    event_type TEXT NOT NULL,
    url TEXT NOT NULL,
    domain TEXT NOT NULL,
    page_title TEXT NOT NULL,
    duration INTEGER NOT NULL DEFAULT 0,
    user_agent TEXT,
    referrer TEXT,
    viewport_width INTEGER,
    viewport_height INTEGER,
    scroll_depth REAL,
    click_count INTEGER,
    form_interactions INTEGER,
    synced_to_server INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
))";

constexpr std::string_view kSessionSummaries = R"(session_summaries (
    session_id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL DEFAULT '',
    org_id TEXT NOT NULL DEFAULT '',
    device_id TEXT NOT NULL,
    device_name TEXT NOT NULL,
    start_time INTEGER NOT NULL,
    end_time INTEGER,
    total_duration INTEGER NOT NULL DEFAULT 0,
    active_time INTEGER NOT NULL DEFAULT 0,
    idle_time INTEGER NOT NULL DEFAULT 0,
    productive_time INTEGER NOT NULL DEFAULT 0,
    distracting_time INTEGER NOT NULL DEFAULT 0,
    neutral_time INTEGER NOT NULL DEFAULT 0,
    total_break_time INTEGER NOT NULL DEFAULT 0,
    total_keystrokes INTEGER NOT NULL DEFAULT 0,
    total_mouse_clicks INTEGER NOT NULL DEFAULT 0,
    total_mouse_moves INTEGER NOT NULL DEFAULT 0,
    total_window_switches INTEGER NOT NULL DEFAULT 0,
    average_focus_score REAL NOT NULL DEFAULT 0.0,
    average_productivity_score REAL NOT NULL DEFAULT 0.0,
    intervals_count INTEGER NOT NULL DEFAULT 0,
    top_applications TEXT NOT NULL DEFAULT '[]',
    top_websites TEXT NOT NULL DEFAULT '[]',
    break_sessions TEXT NOT NULL DEFAULT '[]',
    unusual_patterns_detected INTEGER NOT NULL DEFAULT 0,
    synced_to_server INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
))";

constexpr std::string_view kDailyTimeTotals = R"(daily_time_totals (
    date TEXT NOT NULL,
    user_id TEXT NOT NULL DEFAULT '',
    org_id TEXT NOT NULL DEFAULT '',
    total_seconds INTEGER NOT NULL DEFAULT 0,
    break_seconds INTEGER NOT NULL DEFAULT 0,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (date, user_id)
))";

constexpr std::string_view kSyncMetadata = R"(sync_metadata (
    key TEXT NOT NULL,
    user_id TEXT NOT NULL DEFAULT '',
    org_id TEXT NOT NULL DEFAULT '',
    value TEXT NOT NULL,
    PRIMARY KEY (key, user_id)
))";

constexpr std::string_view kBreaks = R"(breaks (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    org_id TEXT NOT NULL,
    break_type TEXT NOT NULL DEFAULT 'Break',
    reason TEXT,
    project_id INTEGER,
    project_name TEXT,
    task_id INTEGER,
    task_name TEXT,
    start_time INTEGER NOT NULL,
    intended_duration_seconds INTEGER NOT NULL,
    end_time INTEGER,
    duration_seconds INTEGER,
    was_auto_ended INTEGER NOT NULL DEFAULT 0,
    synced_to_server INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
))";

constexpr std::string_view kFailedIntervals = R"(failed_intervals (
    id TEXT PRIMARY KEY,
    interval_json TEXT NOT NULL,
    first_failed_at INTEGER NOT NULL,
    attempt_count INTEGER NOT NULL DEFAULT 1,
    next_retry_at INTEGER NOT NULL,
    created_at INTEGER NOT NULL
))";

// The old tables of daily_time_totals and sync_metadata were keyed without the user.
struct CompositeKeyMigration {
  std::string_view table;
  std::string_view definition;
  std::string_view key_columns;
  std::string_view copy_sql;
};

constexpr CompositeKeyMigration kDailyTotalsMigration{
    "daily_time_totals",
    kDailyTimeTotals,
    "date, user_id",
    "INSERT OR IGNORE INTO daily_time_totals (date, user_id, org_id, total_seconds, "
    "break_seconds, updated_at)\n"
    "SELECT date, '', '', total_seconds, 0, updated_at FROM daily_time_totals_v1",
};

constexpr CompositeKeyMigration kSyncMetadataMigration{
    "sync_metadata",
    kSyncMetadata,
    "key, user_id",
    "INSERT OR IGNORE INTO sync_metadata (key, user_id, org_id, value)\n"
    "SELECT key, '', '', value FROM sync_metadata_v1",
};

Status<DbError> exec(Connection& conn, std::string_view sql) {
  auto r = conn.execute(sql);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  return ok_unit;
}

Status<DbError> create_table(Connection& conn, std::string_view definition) {
  return exec(conn, fmt::format("CREATE TABLE IF NOT EXISTS {}", definition));
}

// Answers a "SELECT COUNT(*) > 0 ..." check; a failing check counts as false.
bool check(Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return false;
  auto row = stmt->step();
  return row && *row && sqlite3_column_int64(stmt->raw(), 0) != 0;
}

Status<DbError> migrate_to_composite_key(Connection& conn, const CompositeKeyMigration& m) {
  if (!check(conn,
             fmt::format("SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name='{}'",
                         m.table)))
    return ok_unit;
  if (check(conn,
            fmt::format("SELECT COUNT(*) > 0 FROM pragma_table_info('{}') WHERE name='user_id'",
                        m.table)))
    return ok_unit;
  console::outf("🗄️  Migrating {} to composite PK ({})...", m.table, m.key_columns);
  for (const std::string& sql : {
           fmt::format("ALTER TABLE {0} RENAME TO {0}_v1", m.table),
           fmt::format("CREATE TABLE {}", m.definition),
           std::string(m.copy_sql),
           fmt::format("DROP TABLE {}_v1", m.table),
       }) {
    if (auto r = exec(conn, sql); !r) return r;
  }
  console::outf("🗄️  {} migration complete", m.table);
  return ok_unit;
}

Status<DbError> migrate(Connection& conn) {
  // Each step stops the run at its first error.
  using Step = std::function<Status<DbError>()>;
  auto table = [&](std::string_view definition) -> Step {
    return [&conn, definition] { return create_table(conn, definition); };
  };
  auto column = [&](std::string_view t, std::string_view c, std::string_view alter) -> Step {
    return [&conn, t, c, alter] { return add_column_if_missing(conn, t, c, alter); };
  };
  auto sql = [&](std::string_view statement) -> Step {
    return [&conn, statement] { return exec(conn, statement); };
  };
  auto composite = [&](const CompositeKeyMigration& m) -> Step {
    return [&conn, &m] { return migrate_to_composite_key(conn, m); };
  };

  const Step steps[] = {
      table(kActivityIntervals),
      column("activity_intervals", "org_id",
             "ALTER TABLE activity_intervals ADD COLUMN org_id TEXT NOT NULL DEFAULT ''"),
      column("activity_intervals", "recovered",
             "ALTER TABLE activity_intervals ADD COLUMN recovered INTEGER NOT NULL DEFAULT 0"),
      sql("CREATE INDEX IF NOT EXISTS idx_intervals_session ON activity_intervals(session_id)"),
      sql("CREATE INDEX IF NOT EXISTS idx_intervals_unsynced "
          "ON activity_intervals(synced_to_server, timestamp)"),
      sql("CREATE INDEX IF NOT EXISTS idx_intervals_user_unsynced "
          "ON activity_intervals(user_id, synced_to_server, timestamp)"),
      sql("CREATE INDEX IF NOT EXISTS idx_intervals_timestamp ON activity_intervals(timestamp)"),

      table(kBrowserEvents),
      column("browser_events", "user_id",
             "ALTER TABLE browser_events ADD COLUMN user_id TEXT NOT NULL DEFAULT ''"),
      column("browser_events", "org_id",
             "ALTER TABLE browser_events ADD COLUMN org_id TEXT NOT NULL DEFAULT ''"),
      column("browser_events", "reconciled",
             "ALTER TABLE browser_events ADD COLUMN reconciled INTEGER NOT NULL DEFAULT 0"),
      sql("CREATE INDEX IF NOT EXISTS idx_browser_events_session ON browser_events(session_id)"),
      sql("CREATE INDEX IF NOT EXISTS idx_browser_events_unsynced "
          "ON browser_events(synced_to_server, timestamp)"),
      sql("CREATE INDEX IF NOT EXISTS idx_browser_events_user_unsynced "
          "ON browser_events(user_id, synced_to_server, timestamp)"),

      table(kSessionSummaries),
      column("session_summaries", "org_id",
             "ALTER TABLE session_summaries ADD COLUMN org_id TEXT NOT NULL DEFAULT ''"),
      sql("CREATE INDEX IF NOT EXISTS idx_sessions_unsynced "
          "ON session_summaries(synced_to_server, start_time)"),
      sql("CREATE INDEX IF NOT EXISTS idx_sessions_user ON session_summaries(user_id, start_time)"),

      composite(kDailyTotalsMigration),
      table(kDailyTimeTotals),
      composite(kSyncMetadataMigration),
      table(kSyncMetadata),
      table(kBreaks),
      table(kFailedIntervals),

      sql(kCreateUploadQueue),
      sql(kCreateUploadQueueUserStatusIndex),
      sql(kCreateUploadQueueStatusCreatedIndex),
      column("upload_queue", "last_error", kAddUploadQueueLastError),
  };
  for (const Step& step : steps) {
    if (auto r = step(); !r) return r;
  }
  return ok_unit;
}

}  // namespace

Status<DbError> add_column_if_missing(Connection& conn, std::string_view table,
                                      std::string_view column, std::string_view alter_sql) {
  {
    auto stmt = conn.prepare("SELECT COUNT(*) > 0 FROM pragma_table_info(?) WHERE name = ?");
    if (stmt) {
      stmt->bind_all(table, column);
      auto row = stmt->step();
      if (row && *row && sqlite3_column_int64(stmt->raw(), 0) != 0) return ok_unit;
    }
  }  // the check is finished before the table changes
  if (auto r = exec(conn, alter_sql); !r) return r;
  console::outf("🗄️  Added column {}.{}", table, column);
  return ok_unit;
}

Status<DbError> run_migrations(Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return Err{DbError::driver(std::move(conn).take_error())};
  auto tx = Transaction::begin(**conn, Transaction::Mode::Immediate);
  if (!tx) return Err{DbError::driver(std::move(tx).take_error())};
  std::int64_t version = 0;
  {
    auto stmt = (*conn)->prepare("PRAGMA user_version");
    if (!stmt) return Err{DbError::driver(std::move(stmt).take_error())};
    auto row = stmt->step();
    if (!row) return Err{DbError::driver(std::move(row).take_error())};
    if (*row) version = sqlite3_column_int64(stmt->raw(), 0);
  }
  if (version > kSchemaVersion)
    return Err{DbError::config(fmt::format(
        "the database was written by a newer version of the program (schema version {}; this "
        "version knows up to {}) and is not opened",
        version, kSchemaVersion))};
  if (auto r = migrate(**conn); !r) return r;  // the transaction rolls back
  if (version != kSchemaVersion) {
    if (auto r = exec(**conn, fmt::format("PRAGMA user_version = {}", kSchemaVersion)); !r)
      return r;
  }
  if (auto r = tx->commit(); !r) return Err{DbError::driver(std::move(r).take_error())};
  console::out("🗄️  Schema migrations complete");
  return ok_unit;
}

}  // namespace vl::db
