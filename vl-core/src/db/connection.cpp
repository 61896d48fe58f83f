#include "db/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace vl::db {

namespace {
constexpr std::chrono::milliseconds kBusyTimeout{10'000};
constexpr std::size_t kStatementCacheSize = 100;
constexpr std::chrono::milliseconds kLongestRest{50};

// The database holds the user's activity: it is created readable by the user alone, and a file
// left readable by others from before is narrowed. SQLite gives its -wal and -shm files the
// mode of the database file; ones that already exist are narrowed too. Failures are left to
// the open that follows to report.
void make_private(const std::filesystem::path& path) {
  if (path.empty() || path.native().starts_with(':') || path.native().starts_with("file:")) return;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
      ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string side = path.string() + suffix;
    struct stat st {};
    if (::lstat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
      ::chmod(side.c_str(), st.st_mode & 0700);
  }
}

// Switches the connection to the write-ahead log. A file not yet in that mode (a new one) has
// its header rewritten: SQLite reads it under a shared lock and then asks for the write lock
// without calling the busy handler (two connections each holding a shared lock and waiting for
// the other's would wait forever). A connection that meets another one writing the same new
// file at that moment is refused with SQLITE_BUSY at once; it gives its lock up and tries
// again, resting between tries, for as long as the busy timeout.
Status<SqlError> enter_wal(Connection& conn) {
  const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
  for (std::chrono::milliseconds rest{1};; rest = std::min(rest * 2, kLongestRest)) {
    auto r = conn.execute("PRAGMA journal_mode = WAL");
    if (r || (r.error().code & 0xff) != SQLITE_BUSY ||
        std::chrono::steady_clock::now() + rest > deadline)
      return r;
    std::this_thread::sleep_for(rest);
  }
}

}  // namespace

Result<Connection, SqlError> Connection::open(const std::filesystem::path& path) {
  make_private(path);
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    SqlError e{rc, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    sqlite3_close(raw);
    return Err{std::move(e)};
  }
  Connection conn(raw);
  sqlite3_extended_result_codes(raw, 1);
  // The busy timeout goes first so that the pragmas below wait for another writer too.
  sqlite3_busy_timeout(raw, static_cast<int>(kBusyTimeout.count()));
  if (auto r = enter_wal(conn); !r) return Err{std::move(r).take_error()};
  for (std::string_view pragma : {"PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
    if (auto r = conn.execute(pragma); !r) return Err{std::move(r).take_error()};
  }
  return conn;
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {
  other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Statement, SqlError> Connection::prepare(std::string_view sql) {
  return Statement::prepare(db_, sql);
}

Result<Statement, SqlError> Connection::prepare_cached(std::string_view sql) {
  std::string key(sql);
  if (auto it = cache_.find(key); it != cache_.end()) {
    if (!sqlite3_stmt_busy(it->second)) return Statement::borrow(it->second);
    return prepare(sql);
  }
  if (cache_.size() >= kStatementCacheSize) return prepare(sql);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Err{SqlError{rc, sqlite3_errmsg(db_)}};
  }
  if (!stmt) return Err{SqlError{SQLITE_MISUSE, "empty statement"}};
  cache_.emplace(std::move(key), stmt);
  return Statement::borrow(stmt);
}

Status<SqlError> Connection::execute(std::string_view sql) {
  auto stmt = prepare(sql);
  if (!stmt) return Err{std::move(stmt).take_error()};
  return stmt->run();
}

bool Connection::ping() {
  if (!db_) return false;
  auto stmt = prepare_cached("SELECT 1");
  return stmt && stmt->run().ok();
}

bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

Result<Transaction, SqlError> Transaction::begin(Connection& conn, Mode mode) {
  auto r = conn.execute(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  if (!r) return Err{std::move(r).take_error()};
  return Transaction(&conn);
}

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)) {}

Transaction::~Transaction() {
  // A failed statement may already have ended the transaction; ROLLBACK then has nothing to do.
  if (conn_ && conn_->in_transaction()) (void)conn_->execute("ROLLBACK");
}

Status<SqlError> Transaction::commit() {
  if (!conn_) return Err{SqlError{SQLITE_MISUSE, "transaction already finished"}};
  auto r = conn_->execute("COMMIT");
  if (r) conn_ = nullptr;
  return r;
}

}  // namespace vl::db
