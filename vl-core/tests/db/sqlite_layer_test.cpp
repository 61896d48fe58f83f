#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "db/connection.h"
#include "db/error.h"
#include "db/pool.h"
#include "db/statement.h"
#include "db_test_util.h"
#include "platform/fake/clock.h"

namespace vl::db {
namespace {

using namespace std::chrono_literals;
using test::DbFile;
using test::exec;
using test::one;

TEST(Connection, OpensWithTheSettingsEveryConnectionShares) {
  DbFile file;
  ASSERT_FALSE(std::filesystem::exists(file.path));
  Connection conn = file.connect();
  EXPECT_TRUE(std::filesystem::exists(file.path));
  EXPECT_EQ(one(conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(one(conn, "PRAGMA synchronous"), "1");  // NORMAL
  EXPECT_EQ(one(conn, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(one(conn, "PRAGMA busy_timeout"), "10000");
}

// The permission bits of a file (without the file type).
std::filesystem::perms mode_of(const std::filesystem::path& p) {
  return std::filesystem::status(p).permissions() & std::filesystem::perms::mask;
}

TEST(Connection, DatabaseAndItsJournalFilesAreTheUsersAlone) {
  using std::filesystem::perms;
  const perms owner = perms::owner_read | perms::owner_write;
  {
    DbFile file;
    Connection conn = file.connect();
    exec(conn, "CREATE TABLE t (v INTEGER)");
    exec(conn, "INSERT INTO t VALUES (1)");
    for (const char* suffix : {"", "-wal", "-shm"}) {
      auto p = file.path.string() + suffix;
      ASSERT_TRUE(std::filesystem::exists(p)) << p;
      EXPECT_EQ(mode_of(p), owner) << p;
    }
  }
  {
    // Left readable by others before (journal files too, as a crash leaves them): narrowed
    // when opened.
    DbFile file;
    {
      Connection conn = file.connect();
      exec(conn, "CREATE TABLE t (v INTEGER)");
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
      auto p = file.path.string() + suffix;
      if (!std::filesystem::exists(p)) std::ofstream{p};
      std::filesystem::permissions(p, owner | perms::group_read | perms::others_read);
    }
    Connection conn = file.connect();
    for (const char* suffix : {"", "-wal", "-shm"})
      EXPECT_EQ(mode_of(file.path.string() + suffix), owner) << suffix;
  }
}

TEST(Connection, WaitsForAnotherConnectionStillCreatingTheFile) {
  // Another connection, still in the rollback journal, is writing the first pages of a new
  // file: the switch to the write-ahead log must wait for it to finish, not fail at once.
  DbFile file;
  sqlite3* raw = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(file.path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
      SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> creator(raw, &sqlite3_close);
  ASSERT_EQ(
      sqlite3_exec(raw, "BEGIN IMMEDIATE; CREATE TABLE t (v INTEGER)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  std::thread finish([raw] {
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  });
  auto conn = Connection::open(file.path);
  finish.join();
  ASSERT_TRUE(conn.ok()) << conn.error().message;
  EXPECT_EQ(one(*conn, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(one(*conn, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 't'"), "1");
}

TEST(Connection, FileThatIsNotADatabaseFailsToOpen) {
  testing::TempDir dir;
  auto path = dir.write("junk.db", std::string(4096, 'x'));
  auto conn = Connection::open(path);
  ASSERT_FALSE(conn.ok());
  EXPECT_EQ(conn.error().code & 0xff, SQLITE_NOTADB);
  EXPECT_EQ(DbError::driver(conn.error()).display(), "Driver error: file is not a database");
}

TEST(Statement, BindsValuesAndReadsColumnsByName) {
  DbFile file;
  Connection conn = file.connect();
  exec(conn, "CREATE TABLE t (i INTEGER, r REAL, s TEXT, n TEXT)");
  auto ins = conn.prepare("INSERT INTO t (i, r, s, n) VALUES (?, ?, ?, ?)");
  ASSERT_TRUE(ins.ok());
  // A 32-bit count is widened without sign extension; an absent optional becomes NULL.
  ins->bind_all(std::numeric_limits<std::uint32_t>::max(), 2.5, "it's; DROP TABLE t; --",
                std::optional<std::string>{});
  ASSERT_TRUE(ins->run().ok());

  auto sel = conn.prepare("SELECT n, s, r, i FROM t");
  ASSERT_TRUE(sel.ok());
  ASSERT_TRUE(*sel->step());
  EXPECT_EQ(*sel->get_int64("i"), 4294967295);
  EXPECT_EQ(*sel->get_double("r"), 2.5);
  EXPECT_EQ(*sel->get_text("s"), "it's; DROP TABLE t; --");
  EXPECT_EQ(*sel->get_optional_text("n"), std::nullopt);
  EXPECT_EQ(*sel->get_optional_int64("i"), 4294967295);
  EXPECT_EQ(*sel->get_double("i"), 4294967295.0);  // a whole number reads as a real
  EXPECT_FALSE(*sel->step());
}

TEST(Statement, ColumnReadsRefuseWhatTheyCannotRepresent) {
  DbFile file;
  Connection conn = file.connect();
  auto sel = conn.prepare("SELECT NULL AS n, 'x' AS s, 1.5 AS r, 7 AS i");
  ASSERT_TRUE(sel.ok());
  ASSERT_TRUE(*sel->step());
  struct Case {
    const char* what;
    bool ok;
  };
  const Case cases[] = {
      {"plain int of NULL", sel->get_int64("n").ok()},
      {"plain text of NULL", sel->get_text("n").ok()},
      {"int of text", sel->get_int64("s").ok()},
      {"optional int of text", sel->get_optional_int64("s").ok()},
      {"int of real", sel->get_int64("r").ok()},
      {"text of int", sel->get_text("i").ok()},
      {"missing column", sel->get_optional_text("missing").ok()},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.ok) << c.what;
  auto e = sel->get_int64("missing");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().code, SQLITE_MISMATCH);
  EXPECT_NE(e.error().message.find("missing"), std::string::npos);
}

TEST(Statement, FailedBindIsReportedByStep) {
  DbFile file;
  Connection conn = file.connect();
  auto sel = conn.prepare("SELECT ?");
  ASSERT_TRUE(sel.ok());
  sel->bind(2, std::int64_t{1});  // no such parameter
  auto r = sel->step();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, SQLITE_RANGE);
}

TEST(Statement, SqlErrorCarriesSqliteMessage) {
  DbFile file;
  Connection conn = file.connect();
  auto bad = conn.prepare("SELEC 1");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message.find("syntax error"), std::string::npos);
}

TEST(Connection, CachedStatementsAreReusedCleanAndNeverShared) {
  DbFile file;
  Connection conn = file.connect();
  sqlite3_stmt* kept = nullptr;
  {
    auto s = conn.prepare_cached("SELECT ?");
    ASSERT_TRUE(s.ok());
    kept = s->raw();
    s->bind(1, std::int64_t{5});
    ASSERT_TRUE(*s->step());  // left mid-result on purpose
    // While it is lent, the same text gets a statement of its own.
    auto nested = conn.prepare_cached("SELECT ?");
    ASSERT_TRUE(nested.ok());
    EXPECT_NE(nested->raw(), kept);
  }
  auto again = conn.prepare_cached("SELECT ?");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->raw(), kept);
  ASSERT_TRUE(*again->step());
  EXPECT_EQ(sqlite3_column_type(again->raw(), 0), SQLITE_NULL);  // the old binding is gone
  EXPECT_FALSE(conn.prepare_cached("SELEC 1").ok());
}

TEST(Transaction, RollsBackUnlessCommitted) {
  DbFile file;
  Connection conn = file.connect();
  exec(conn, "CREATE TABLE t (v INTEGER)");
  {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx.ok());
    exec(conn, "INSERT INTO t VALUES (1)");
  }
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(one(conn, "SELECT COUNT(*) FROM t"), "0");
  {
    auto tx = Transaction::begin(conn, Transaction::Mode::Immediate);
    ASSERT_TRUE(tx.ok());
    exec(conn, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(tx->commit().ok());
    EXPECT_FALSE(tx->commit().ok());  // only once
  }
  EXPECT_EQ(one(conn, "SELECT v FROM t"), "2");
}

TEST(Pool, LendsAtMostTheLimitAndWaitsForAReturn) {
  DbFile file;
  auto pool = file.pool({.path = {}, .max_connections = 3, .acquire_timeout = 50ms});
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->size(), 1u);  // the first, checked connection stays idle
  {
    std::vector<PooledConnection> lent;
    for (int i = 0; i < 3; ++i) {
      auto c = pool->acquire();
      ASSERT_TRUE(c.ok());
      lent.push_back(std::move(c).value());
    }
    EXPECT_EQ(pool->size(), 3u);
    auto refused = pool->acquire();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "pool timed out while waiting for an open connection");

    // A connection given back while a borrower waits goes to that borrower.
    std::thread giver([&] {
      std::this_thread::sleep_for(10ms);
      lent.pop_back();
    });
    auto waited = pool->acquire();
    giver.join();
    EXPECT_TRUE(waited.ok());
  }
  EXPECT_EQ(pool->size(), 3u);
  EXPECT_EQ(pool->idle_count(), 3u);
}

// Tells connections apart by a table of their own temporary schema, which no other
// connection sees (an address can be reused by the next connection opened).
void mark(Connection& conn, std::string_view name) {
  exec(conn, "CREATE TEMP TABLE " + std::string(name) + " (x)");
}
bool marked(Connection& conn, std::string_view name) {
  return one(conn, "SELECT count(*) FROM temp.sqlite_master WHERE name = '" + std::string(name) +
                       "'") == "1";
}

TEST(Pool, RetiresIdleAndOldConnections) {
  platform::FakeClock clock;
  DbFile file;
  auto pool = file.pool();  // idle 600 s, lifetime 1800 s
  ASSERT_TRUE(pool);
  {
    auto c = pool->acquire();
    mark(**c, "first");
  }
  clock.advance(599s);
  {
    auto c = pool->acquire();
    EXPECT_TRUE(marked(**c, "first"));  // still fresh enough
  }
  clock.advance(600s);  // idle for 600 s
  {
    auto c = pool->acquire();
    EXPECT_FALSE(marked(**c, "first"));
    EXPECT_EQ(pool->size(), 1u);
    mark(**c, "second");
  }
  // Kept busy, a connection still retires at 1800 s of age.
  for (int i = 0; i < 4; ++i) {
    auto c = pool->acquire();
    EXPECT_TRUE(marked(**c, "second")) << i;
    clock.advance(500s);
  }
  // Given back at the age of 2000 s, it was closed instead of kept.
  EXPECT_EQ(pool->size(), 0u);
  auto c = pool->acquire();
  ASSERT_TRUE(c.ok());
  EXPECT_FALSE(marked(**c, "second"));
  EXPECT_EQ(pool->size(), 1u);
}

TEST(Pool, ConnectionComesBackWithoutAnOpenTransaction) {
  DbFile file;
  auto pool = file.pool({.path = {}, .max_connections = 1});
  ASSERT_TRUE(pool);
  {
    auto c = pool->acquire();
    exec(**c, "CREATE TABLE t (v INTEGER)");
    exec(**c, "BEGIN");
    exec(**c, "INSERT INTO t VALUES (1)");
  }
  auto c = pool->acquire();
  EXPECT_FALSE((*c)->in_transaction());
  EXPECT_EQ(one(**c, "SELECT COUNT(*) FROM t"), "0");
}

TEST(Pool, OpenFailsWhenTheFirstConnectionFails) {
  testing::TempDir dir;
  auto pool = Pool::open({.path = dir / "missing-folder" / "vantrell.db"});
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error().code & 0xff, SQLITE_CANTOPEN);
}

}  // namespace
}  // namespace vl::db
