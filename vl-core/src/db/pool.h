#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "base/result.h"
#include "db/connection.h"
#include "db/error.h"

namespace vl::db {

struct PoolOptions {
  std::filesystem::path path;
  std::size_t max_connections = 10;
  // How long acquire() waits for a free connection when all are lent.
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
  // An idle connection unused this long is closed; none is kept open for its own sake.
  std::chrono::seconds idle_timeout = std::chrono::seconds(600);
  // A connection this old is closed instead of being lent again.
  std::chrono::seconds max_lifetime = std::chrono::seconds(1800);
  // Check that an idle connection still answers before lending it.
  bool test_before_acquire = true;
};

class Pool;

// A connection borrowed from a pool; going out of scope gives it back.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  ~PooledConnection();

  Connection& operator*() { return conn_; }
  Connection* operator->() { return &conn_; }

 private:
  friend class Pool;
  using TimePoint = std::chrono::steady_clock::time_point;
  PooledConnection(Pool* pool, Connection conn, TimePoint created)
      : pool_(pool), conn_(std::move(conn)), created_(created) {}

  Pool* pool_;
  Connection conn_;
  TimePoint created_;
};

// A bounded pool of connections to one database file, safe to share between threads. Ages are
// measured on the process clock's monotonic time. The pool must outlive every connection it
// lends.
class Pool {
 public:
  // Opens the pool and checks a first connection.
  static Result<std::unique_ptr<Pool>, SqlError> open(PoolOptions options);

  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool();

  // Lends an idle connection or opens a new one; when max_connections are lent, waits up to
  // acquire_timeout for one to come back.
  Result<PooledConnection, SqlError> acquire();

  const PoolOptions& options() const { return options_; }
  // Open connections, lent or idle.
  std::size_t size() const;
  std::size_t idle_count() const;

 private:
  friend class PooledConnection;
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Idle {
    Connection conn;
    TimePoint created;
    TimePoint returned;
  };

  explicit Pool(PoolOptions options) : options_(std::move(options)) {}
  void give_back(Connection conn, TimePoint created);
  bool expired(const Idle& idle, TimePoint now) const;

  PoolOptions options_;
  mutable std::mutex mu_;
  std::condition_variable available_;
  std::vector<Idle> idle_;  // guarded by mu_; newest returned at the back
  std::size_t open_ = 0;    // guarded by mu_; lent + idle + being opened
};

}  // namespace vl::db
