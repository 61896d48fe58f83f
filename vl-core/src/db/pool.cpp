#include "db/pool.h"

#include <cassert>
#include <utility>

#include "platform/clock.h"

namespace vl::db {

namespace {
std::chrono::steady_clock::time_point mono_now() { return platform::clock().monotonic(); }
}  // namespace

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      conn_(std::move(other.conn_)),
      created_(other.created_) {}

PooledConnection::~PooledConnection() {
  if (pool_) pool_->give_back(std::move(conn_), created_);
}

Result<std::unique_ptr<Pool>, SqlError> Pool::open(PoolOptions options) {
  std::unique_ptr<Pool> pool(new Pool(std::move(options)));
  {
    auto first = pool->acquire();
    if (!first) return Err{std::move(first).take_error()};
  }
  return pool;
}

Pool::~Pool() {
  std::lock_guard lock(mu_);
  assert(open_ == idle_.size() && "a pooled connection outlived its pool");
}

bool Pool::expired(const Idle& idle, TimePoint now) const {
  return now - idle.created >= options_.max_lifetime ||
         now - idle.returned >= options_.idle_timeout;
}

Result<PooledConnection, SqlError> Pool::acquire() {
  const auto deadline = std::chrono::steady_clock::now() + options_.acquire_timeout;
  std::unique_lock lock(mu_);
  for (;;) {
    while (!idle_.empty()) {
      Idle idle = std::move(idle_.back());
      idle_.pop_back();
      if (expired(idle, mono_now())) {
        --open_;
        continue;  // closes as it goes out of scope
      }
      if (options_.test_before_acquire) {
        lock.unlock();
        bool alive = idle.conn.ping();
        lock.lock();
        if (!alive) {
          --open_;
          continue;
        }
      }
      return PooledConnection(this, std::move(idle.conn), idle.created);
    }
    if (open_ < options_.max_connections) {
      ++open_;
      lock.unlock();
      auto conn = Connection::open(options_.path);
      if (!conn) {
        lock.lock();
        --open_;
        available_.notify_one();
        return Err{std::move(conn).take_error()};
      }
      return PooledConnection(this, std::move(conn).value(), mono_now());
    }
    if (available_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
        open_ >= options_.max_connections) {
      return Err{SqlError{SQLITE_BUSY, "pool timed out while waiting for an open connection"}};
    }
  }
}

void Pool::give_back(Connection conn, TimePoint created) {
  // A transaction left open by a failed caller must not leak into the next borrower.
  if (conn.in_transaction()) (void)conn.execute("ROLLBACK");
  const auto now = mono_now();
  std::lock_guard lock(mu_);
  Idle returned{std::move(conn), created, now};
  if (expired(returned, now)) {
    --open_;
  } else {
    idle_.push_back(std::move(returned));
  }
  // Idle connections past their time are closed rather than kept around.
  std::erase_if(idle_, [&](const Idle& i) {
    if (!expired(i, now)) return false;
    --open_;
    return true;
  });
  available_.notify_one();
}

std::size_t Pool::size() const {
  std::lock_guard lock(mu_);
  return open_;
}

std::size_t Pool::idle_count() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

}  // namespace vl::db
