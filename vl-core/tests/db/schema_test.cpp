#include "db/schema.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db_test_util.h"
#include "platform/console.h"

namespace vl::db {
namespace {

using test::DbFile;
using test::exec;
using test::one;
using test::rows;
using Lines = std::vector<std::string>;

// PRAGMA table_info as "name|type|notnull|default|pk".
Lines columns(Connection& conn, const std::string& table) {
  return rows(conn,
              "SELECT name, type, \"notnull\", IFNULL(dflt_value, ''), pk FROM "
              "pragma_table_info('" +
                  table + "') ORDER BY cid");
}

// Every named index of a table as "name|unique|col,col".
Lines indexes(Connection& conn, const std::string& table) {
  return rows(conn,
              "SELECT il.name, il.\"unique\", (SELECT group_concat(name, ',') FROM (SELECT name "
              "FROM pragma_index_info(il.name) ORDER BY seqno)) FROM pragma_index_list('" +
                  table + "') AS il WHERE il.origin = 'c' ORDER BY il.name");
}

const std::map<std::string, Lines> kCurrentColumns = {
    {"activity_intervals",
     {"id|TEXT|0||1",
      "session_id|TEXT|1||0",
      "user_id|TEXT|1|''|0",
      "org_id|TEXT|1|''|0",
      "device_id|TEXT|1||0",
      "timestamp|INTEGER|1||0",
      "local_timestamp|TEXT|1||0",
      "utc_timestamp|TEXT|1||0",
      "timezone|TEXT|1||0",
      "application_name|TEXT|1||0",
      "window_title|TEXT|1||0",
      "page_title|TEXT|0||0",
      "url|TEXT|0||0",
      "domain|TEXT|0||0",
      "url_path|TEXT|0||0",
      "activity_type|TEXT|1||0",
      "category|TEXT|1||0",
      "interval_duration|INTEGER|1||0",
      "active_duration|INTEGER|1||0",
      "idle_duration|INTEGER|1||0",
      "keystrokes|INTEGER|1|0|0",
      "mouse_clicks|INTEGER|1|0|0",
      "mouse_moves|INTEGER|1|0|0",
      "window_switches|INTEGER|1|0|0",
      "focus_score|REAL|1|0.0|0",
      "productivity_score|REAL|1|0.0|0",
      "distraction_level|REAL|1|0.0|0",
      "project_id|INTEGER|0||0",
      "project_name|TEXT|0||0",
      "task_id|INTEGER|0||0",
      "task_name|TEXT|0||0",
      "screenshot_path|TEXT|0||0",
      "unusual_patterns|TEXT|1|'[]'|0",
      "tags|TEXT|1|'[]'|0",
      "notes|TEXT|0||0",
      "synced_to_server|INTEGER|1|0|0",
      "sync_attempts|INTEGER|1|0|0",
      "last_sync_attempt|INTEGER|0||0",
      "created_at|INTEGER|1||0",
      "updated_at|INTEGER|1||0",
      "recovered|INTEGER|1|0|0"}},
    {"browser_events",
     {"id|TEXT|0||1",
      "session_id|TEXT|1||0",
      "user_id|TEXT|1|''|0",
      "org_id|TEXT|1|''|0",
      "timestamp|INTEGER|1||0",
      "event_type|TEXT|1||0",
      "url|TEXT|1||0",
      "domain|TEXT|1||0",
      "page_title|TEXT|1||0",
      "duration|INTEGER|1|0|0",
      "user_agent|TEXT|0||0",
      "referrer|TEXT|0||0",
      "viewport_width|INTEGER|0||0",
      "viewport_height|INTEGER|0||0",
      "scroll_depth|REAL|0||0",
      "click_count|INTEGER|0||0",
      "form_interactions|INTEGER|0||0",
      "synced_to_server|INTEGER|1|0|0",
      "created_at|INTEGER|1||0",
      "reconciled|INTEGER|1|0|0"}},
    {"session_summaries",
     {"session_id|TEXT|0||1",
      "user_id|TEXT|1|''|0",
      "org_id|TEXT|1|''|0",
      "device_id|TEXT|1||0",
      "device_name|TEXT|1||0",
      "start_time|INTEGER|1||0",
      "end_time|INTEGER|0||0",
      "total_duration|INTEGER|1|0|0",
      "active_time|INTEGER|1|0|0",
      "idle_time|INTEGER|1|0|0",
      "productive_time|INTEGER|1|0|0",
      "distracting_time|INTEGER|1|0|0",
      "neutral_time|INTEGER|1|0|0",
      "total_break_time|INTEGER|1|0|0",
      "total_keystrokes|INTEGER|1|0|0",
      "total_mouse_clicks|INTEGER|1|0|0",
      "total_mouse_moves|INTEGER|1|0|0",
      "total_window_switches|INTEGER|1|0|0",
      "average_focus_score|REAL|1|0.0|0",
      "average_productivity_score|REAL|1|0.0|0",
      "intervals_count|INTEGER|1|0|0",
      "top_applications|TEXT|1|'[]'|0",
      "top_websites|TEXT|1|'[]'|0",
      "break_sessions|TEXT|1|'[]'|0",
      "unusual_patterns_detected|INTEGER|1|0|0",
      "synced_to_server|INTEGER|1|0|0",
      "created_at|INTEGER|1||0",
      "updated_at|INTEGER|1||0"}},
    {"daily_time_totals",
     {"date|TEXT|1||1", "user_id|TEXT|1|''|2", "org_id|TEXT|1|''|0", "total_seconds|INTEGER|1|0|0",
      "break_seconds|INTEGER|1|0|0", "updated_at|INTEGER|1||0"}},
    {"sync_metadata",
     {"key|TEXT|1||1", "user_id|TEXT|1|''|2", "org_id|TEXT|1|''|0", "value|TEXT|1||0"}},
    {"breaks",
     {"id|TEXT|0||1", "session_id|TEXT|1||0", "user_id|TEXT|1||0", "org_id|TEXT|1||0",
      "break_type|TEXT|1|'Break'|0", "reason|TEXT|0||0", "project_id|INTEGER|0||0",
      "project_name|TEXT|0||0", "task_id|INTEGER|0||0", "task_name|TEXT|0||0",
      "start_time|INTEGER|1||0", "intended_duration_seconds|INTEGER|1||0", "end_time|INTEGER|0||0",
      "duration_seconds|INTEGER|0||0", "was_auto_ended|INTEGER|1|0|0",
      "synced_to_server|INTEGER|1|0|0", "created_at|INTEGER|1||0"}},
    {"failed_intervals",
     {"id|TEXT|0||1", "interval_json|TEXT|1||0", "first_failed_at|INTEGER|1||0",
      "attempt_count|INTEGER|1|1|0", "next_retry_at|INTEGER|1||0", "created_at|INTEGER|1||0"}},
    {"upload_queue",
     {"id|INTEGER|0||1", "file_path|TEXT|1||0", "file_type|TEXT|1||0", "user_id|TEXT|0||0",
      "org_id|TEXT|0||0", "session_id|TEXT|0||0", "structured_filename|TEXT|0||0",
      "description|TEXT|0||0", "tags|TEXT|1|'[]'|0", "app_name|TEXT|0||0", "window_title|TEXT|0||0",
      "status|TEXT|1|'pending'|0", "retry_count|INTEGER|1|0|0",
      "created_at|TEXT|1|strftime('%Y-%m-%dT%H:%M:%fZ','now')|0", "last_attempt_at|TEXT|0||0",
      "last_error|TEXT|0||0"}},
};

const std::map<std::string, Lines> kIndexes = {
    {"activity_intervals",
     {"idx_intervals_session|0|session_id", "idx_intervals_timestamp|0|timestamp",
      "idx_intervals_unsynced|0|synced_to_server,timestamp",
      "idx_intervals_user_unsynced|0|user_id,synced_to_server,timestamp"}},
    {"browser_events",
     {"idx_browser_events_session|0|session_id",
      "idx_browser_events_unsynced|0|synced_to_server,timestamp",
      "idx_browser_events_user_unsynced|0|user_id,synced_to_server,timestamp"}},
    {"session_summaries",
     {"idx_sessions_unsynced|0|synced_to_server,start_time",
      "idx_sessions_user|0|user_id,start_time"}},
    {"daily_time_totals", {}},
    {"sync_metadata", {}},
    {"breaks", {}},
    {"failed_intervals", {}},
    {"upload_queue",
     {"idx_uq_status_created|0|status,created_at", "idx_uq_user_status|0|user_id,status"}},
};

// The whole catalogue with the schema version, to compare a file before and after a run.
Lines catalogue(Connection& conn) {
  Lines out = rows(conn, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  out.push_back("user_version " + one(conn, "PRAGMA user_version"));
  for (const auto& t : rows(conn, "SELECT name FROM sqlite_master WHERE type = 'table'"))
    for (auto& r : rows(conn, "SELECT * FROM \"" + t + "\"")) out.push_back(t + ": " + r);
  return out;
}

TEST(Migrations, NewFileGetsEveryTableColumnAndIndex) {
  DbFile file;
  auto pool = file.pool();
  console::Capture capture;
  ASSERT_TRUE(run_migrations(*pool).ok());
  EXPECT_EQ(capture.out_lines(), (Lines{"🗄️  Added column activity_intervals.recovered",
                                        "🗄️  Added column browser_events.reconciled",
                                        "🗄️  Added column upload_queue.last_error",
                                        "🗄️  Schema migrations complete"}));
  EXPECT_TRUE(capture.err_lines().empty());

  auto conn = pool->acquire();
  EXPECT_EQ(rows(**conn,
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                 "ORDER BY rowid"),
            (Lines{"activity_intervals", "browser_events", "session_summaries", "daily_time_totals",
                   "sync_metadata", "breaks", "failed_intervals", "upload_queue"}));
  for (const auto& [table, expected] : kCurrentColumns)
    EXPECT_EQ(columns(**conn, table), expected) << table;
  for (const auto& [table, expected] : kIndexes)
    EXPECT_EQ(indexes(**conn, table), expected) << table;
  EXPECT_EQ(one(**conn, "PRAGMA user_version"), std::to_string(kSchemaVersion));
}

TEST(Migrations, SecondRunChangesNothing) {
  DbFile file;
  auto pool = file.pool();
  {
    console::Capture quiet;
    ASSERT_TRUE(run_migrations(*pool).ok());
  }
  Lines before = [&] {
    auto conn = pool->acquire();
    return catalogue(**conn);
  }();
  console::Capture capture;
  ASSERT_TRUE(run_migrations(*pool).ok());
  EXPECT_EQ(capture.out_lines(), Lines{"🗄️  Schema migrations complete"});
  auto conn = pool->acquire();
  EXPECT_EQ(catalogue(**conn), before);
}

// Tables as an earlier version of the program left them.
constexpr const char* kOldLayout = R"(
CREATE TABLE activity_intervals (id TEXT PRIMARY KEY, session_id TEXT NOT NULL,
  user_id TEXT NOT NULL DEFAULT '', device_id TEXT NOT NULL, timestamp INTEGER NOT NULL,
  local_timestamp TEXT NOT NULL, utc_timestamp TEXT NOT NULL, timezone TEXT NOT NULL,
  application_name TEXT NOT NULL, window_title TEXT NOT NULL, page_title TEXT, url TEXT,
  domain TEXT, url_path TEXT, activity_type TEXT NOT NULL, category TEXT NOT NULL,
  interval_duration INTEGER NOT NULL, active_duration INTEGER NOT NULL,
  idle_duration INTEGER NOT NULL, keystrokes INTEGER NOT NULL DEFAULT 0,
  mouse_clicks INTEGER NOT NULL DEFAULT 0, mouse_moves INTEGER NOT NULL DEFAULT 0,
  window_switches INTEGER NOT NULL DEFAULT 0, focus_score REAL NOT NULL DEFAULT 0.0,
  productivity_score REAL NOT NULL DEFAULT 0.0, distraction_level REAL NOT NULL DEFAULT 0.0,
  project_id INTEGER, project_name TEXT, task_id INTEGER, task_name TEXT, screenshot_path TEXT,
  unusual_patterns TEXT NOT NULL DEFAULT '[]', tags TEXT NOT NULL DEFAULT '[]', notes TEXT,
  synced_to_server INTEGER NOT NULL DEFAULT 0, sync_attempts INTEGER NOT NULL DEFAULT 0,
  last_sync_attempt INTEGER, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
INSERT INTO activity_intervals (id, session_id, device_id, timestamp, local_timestamp,
  utc_timestamp, timezone, application_name, window_title, activity_type, category,
  interval_duration, active_duration, idle_duration, created_at, updated_at)
  VALUES ('i1', 's1', 'd', 100, 'l', 'u', 'UTC', 'app', 'win', 'work', 'neutral', 60, 50, 10,
  100, 100);
CREATE TABLE browser_events (id TEXT PRIMARY KEY, session_id TEXT NOT NULL,
  timestamp INTEGER NOT NULL, event_type TEXT NOT NULL, url TEXT NOT NULL,
  domain TEXT NOT NULL, page_title TEXT NOT NULL, duration INTEGER NOT NULL DEFAULT 0,
  user_agent TEXT, referrer TEXT, viewport_width INTEGER, viewport_height INTEGER,
  scroll_depth REAL, click_count INTEGER, form_interactions INTEGER,
  synced_to_server INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
INSERT INTO browser_events (id, session_id, timestamp, event_type, url, domain, page_title,
  created_at) VALUES ('b1', 's1', 100, 'visit', 'https://a.test/', 'a.test', 'A', 100);
CREATE TABLE session_summaries (session_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL DEFAULT '', device_id TEXT NOT NULL, device_name TEXT NOT NULL,
  start_time INTEGER NOT NULL, end_time INTEGER, total_duration INTEGER NOT NULL DEFAULT 0,
  active_time INTEGER NOT NULL DEFAULT 0, idle_time INTEGER NOT NULL DEFAULT 0,
  productive_time INTEGER NOT NULL DEFAULT 0, distracting_time INTEGER NOT NULL DEFAULT 0,
  neutral_time INTEGER NOT NULL DEFAULT 0, total_break_time INTEGER NOT NULL DEFAULT 0,
  total_keystrokes INTEGER NOT NULL DEFAULT 0, total_mouse_clicks INTEGER NOT NULL DEFAULT 0,
  total_mouse_moves INTEGER NOT NULL DEFAULT 0, total_window_switches INTEGER NOT NULL DEFAULT 0,
  average_focus_score REAL NOT NULL DEFAULT 0.0,
  average_productivity_score REAL NOT NULL DEFAULT 0.0,
  intervals_count INTEGER NOT NULL DEFAULT 0, top_applications TEXT NOT NULL DEFAULT '[]',
  top_websites TEXT NOT NULL DEFAULT '[]', break_sessions TEXT NOT NULL DEFAULT '[]',
  unusual_patterns_detected INTEGER NOT NULL DEFAULT 0,
  synced_to_server INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE daily_time_totals (date TEXT PRIMARY KEY, total_seconds INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
INSERT INTO daily_time_totals VALUES ('2026-01-01', 3600, 10), ('2026-01-02', 60, 20);
CREATE TABLE sync_metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO sync_metadata VALUES ('last_sync_timestamp', '1700000000');
CREATE TABLE upload_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, file_path TEXT NOT NULL,
  file_type TEXT NOT NULL, user_id TEXT, org_id TEXT, session_id TEXT,
  structured_filename TEXT, description TEXT, tags TEXT NOT NULL DEFAULT '[]', app_name TEXT,
  window_title TEXT, status TEXT NOT NULL DEFAULT 'pending',
  retry_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),
  last_attempt_at TEXT);
)";

void write_old_layout(DbFile& file, const char* extra = "") {
  Connection conn = file.connect();
  auto r = sqlite3_exec(conn.raw(), (std::string(kOldLayout) + extra).c_str(), nullptr, nullptr,
                        nullptr);
  ASSERT_EQ(r, SQLITE_OK) << sqlite3_errmsg(conn.raw());
}

TEST(Migrations, OldLayoutIsBroughtUpToDate) {
  DbFile file;
  write_old_layout(file);
  auto pool = file.pool();
  console::Capture capture;
  auto r = run_migrations(*pool);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(capture.out_lines(),
            (Lines{"🗄️  Added column activity_intervals.org_id",
                   "🗄️  Added column activity_intervals.recovered",
                   "🗄️  Added column browser_events.user_id",
                   "🗄️  Added column browser_events.org_id",
                   "🗄️  Added column browser_events.reconciled",
                   "🗄️  Added column session_summaries.org_id",
                   "🗄️  Migrating daily_time_totals to composite PK (date, user_id)...",
                   "🗄️  daily_time_totals migration complete",
                   "🗄️  Migrating sync_metadata to composite PK (key, user_id)...",
                   "🗄️  sync_metadata migration complete",
                   "🗄️  Added column upload_queue.last_error",
                   "🗄️  Schema migrations complete"}));

  auto conn = pool->acquire();
  // Rows already there read the defaults of the added columns.
  EXPECT_EQ(one(**conn, "SELECT id, user_id, org_id, recovered FROM activity_intervals"), "i1|||0");
  EXPECT_EQ(one(**conn, "SELECT id, user_id, org_id, reconciled FROM browser_events"), "b1|||0");
  EXPECT_EQ(rows(**conn, "SELECT * FROM daily_time_totals ORDER BY date"),
            (Lines{"2026-01-01|||3600|0|10", "2026-01-02|||60|0|20"}));
  EXPECT_EQ(rows(**conn, "SELECT * FROM sync_metadata"), Lines{"last_sync_timestamp|||1700000000"});
  EXPECT_EQ(one(**conn, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_v1'"), "0");
  EXPECT_EQ(one(**conn, "PRAGMA user_version"), std::to_string(kSchemaVersion));
  // Columns added later stand at the end; the rest matches a new file.
  for (const std::string table : {"daily_time_totals", "sync_metadata", "upload_queue"})
    EXPECT_EQ(columns(**conn, table), kCurrentColumns.at(table)) << table;
  EXPECT_EQ(columns(**conn, "browser_events").back(), "reconciled|INTEGER|1|0|0");
  for (const auto& [table, expected] : kIndexes)
    EXPECT_EQ(indexes(**conn, table), expected) << table;
  // The new key lets two users keep a day each.
  exec(**conn,
       "INSERT INTO daily_time_totals (date, user_id, total_seconds, updated_at) "
       "VALUES ('2026-01-01', '42', 5, 1)");
}

// Runs the migrations on a file that they must refuse, and checks that the file comes out as
// it went in.
DbError refused_unchanged(const DbFile& file) {
  Lines before = [&] {
    Connection conn = file.connect();
    return catalogue(conn);
  }();
  auto pool = file.pool();
  console::Capture capture;
  auto r = run_migrations(*pool);
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(capture.contains("Schema migrations complete"));
  auto conn = pool->acquire();
  EXPECT_FALSE((*conn)->in_transaction());
  EXPECT_EQ(catalogue(**conn), before);
  return r.ok() ? DbError::config("the migrations ran") : r.error();
}

TEST(Migrations, FailingStepLeavesTheFileAsItWas) {
  DbFile file;
  // A leftover of an interrupted earlier migration makes the rename fail. The columns added
  // and the indexes created before the failing step are gone again.
  write_old_layout(file, "CREATE TABLE daily_time_totals_v1 (x INTEGER);");
  DbError e = refused_unchanged(file);
  EXPECT_EQ(e.kind(), DbError::Kind::Driver);
  EXPECT_EQ(e.display().rfind("Driver error: ", 0), 0u) << e.display();
}

// A file that a newer version reshaped is not written into: inserts that the old layout
// expects could drop rows without a word.
TEST(Migrations, NewerSchemaVersionIsRefusedUnchanged) {
  DbFile file;
  const int newer = kSchemaVersion + 1;
  {
    Connection conn = file.connect();
    exec(conn, "CREATE TABLE activity_intervals (id TEXT PRIMARY KEY, reshaped TEXT NOT NULL)");
    exec(conn, "INSERT INTO activity_intervals VALUES ('i1', 'x')");
    exec(conn, "PRAGMA user_version = " + std::to_string(newer));
  }
  DbError e = refused_unchanged(file);
  EXPECT_EQ(e.kind(), DbError::Kind::Config);
  EXPECT_EQ(e.display(),
            fmt::format("Config error: the database was written by a newer version of the "
                        "program (schema version {}; this version knows up to {}) and is not "
                        "opened",
                        newer, kSchemaVersion));

  // The version this program writes, and older ones, open.
  for (int version : {kSchemaVersion, 0}) {
    DbFile other;
    {
      Connection c = other.connect();
      exec(c, "PRAGMA user_version = " + std::to_string(version));
    }
    auto p = other.pool();
    console::Capture quiet;
    auto ok = run_migrations(*p);
    EXPECT_TRUE(ok.ok()) << version << ": " << ok.error().display();
  }
}

TEST(Migrations, TwoPoolsMigratingOneFileAtOnceBothSucceed) {
  DbFile file;
  write_old_layout(file);
  auto a = file.pool();
  auto b = file.pool();
  console::Capture capture;
  Status<DbError> ra = ok_unit, rb = ok_unit;
  std::thread ta([&] { ra = run_migrations(*a); });
  std::thread tb([&] { rb = run_migrations(*b); });
  ta.join();
  tb.join();
  ASSERT_TRUE(ra.ok()) << ra.error().display();
  ASSERT_TRUE(rb.ok()) << rb.error().display();
  // The second waited for the first and then found nothing to do.
  int migrating = 0;
  for (const auto& l : capture.out_lines())
    if (l.find("Migrating daily_time_totals") != std::string::npos) ++migrating;
  EXPECT_EQ(migrating, 1);
  auto conn = a->acquire();
  for (const auto& [table, expected] : kIndexes)
    EXPECT_EQ(indexes(**conn, table), expected) << table;
  EXPECT_EQ(rows(**conn, "SELECT COUNT(*) FROM daily_time_totals"), Lines{"2"});
}

TEST(Migrations, AddColumnIfMissingRunsOnlyWhenAbsent) {
  DbFile file;
  Connection conn = file.connect();
  exec(conn, "CREATE TABLE t (a TEXT)");
  console::Capture capture;
  ASSERT_TRUE(add_column_if_missing(conn, "t", "a", "ALTER TABLE t ADD COLUMN a TEXT").ok());
  ASSERT_TRUE(add_column_if_missing(conn, "t", "b", "ALTER TABLE t ADD COLUMN b INTEGER").ok());
  EXPECT_EQ(capture.out_lines(), Lines{"🗄️  Added column t.b"});
  auto bad = add_column_if_missing(conn, "t", "c", "ALTER TABLE nope ADD COLUMN c INTEGER");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().display(), "Driver error: no such table: nope");
}

}  // namespace
}  // namespace vl::db
