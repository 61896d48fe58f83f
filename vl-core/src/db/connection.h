#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "db/error.h"
#include "db/statement.h"

namespace vl::db {

// One open SQLite connection. Every connection is opened the same way: the file is created
// when missing, write-ahead journal, synchronous NORMAL, foreign keys on, and a 10 s busy
// timeout (a statement that meets another writer's lock waits that long before failing; so
// does the switch to the log while another connection is still creating the file).
// Statements prepared on a connection must not outlive it.
class Connection {
 public:
  static Result<Connection, SqlError> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* raw() const { return db_; }

  Result<Statement, SqlError> prepare(std::string_view sql);
  // Like prepare(), but the compiled statement is kept for the next use of the same text on
  // this connection. Falls back to a fresh statement while the kept one is in use.
  Result<Statement, SqlError> prepare_cached(std::string_view sql);
  // Prepares and runs one statement without parameters.
  Status<SqlError> execute(std::string_view sql);
  // A cheap round trip that shows the connection still answers.
  bool ping();
  // True while a transaction is open on this connection.
  bool in_transaction() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  void close();

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// A transaction that rolls back when it ends without commit().
class Transaction {
 public:
  enum class Mode {
    Deferred,
    // Takes the write lock at once, waiting through the busy timeout for another writer.
    Immediate,
  };

  static Result<Transaction, SqlError> begin(Connection& conn, Mode mode = Mode::Deferred);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Status<SqlError> commit();

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}

  Connection* conn_;  // null once committed, rolled back or moved from
};

}  // namespace vl::db
