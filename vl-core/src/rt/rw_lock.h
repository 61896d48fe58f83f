#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "rt/task.h"

namespace vl::rt {

// A value behind an asynchronous read-write lock: any number of readers or one writer, and
// a coroutine waiting for it holds no worker. Waiters are served in arrival order, so a
// waiting writer is not starved by readers that come after it.
template <typename T>
class RwLock {
 public:
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() {
      if (lock_) lock_->release(false);
    }
    const T& operator*() const { return lock_->value_; }
    const T* operator->() const { return &lock_->value_; }

   private:
    friend class RwLock;
    explicit ReadGuard(RwLock* lock) : lock_(lock) {}
    RwLock* lock_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (lock_) lock_->release(true);
    }
    T& operator*() const { return lock_->value_; }
    T* operator->() const { return &lock_->value_; }

   private:
    friend class RwLock;
    explicit WriteGuard(RwLock* lock) : lock_(lock) {}
    RwLock* lock_;
  };

  template <typename... Args>
  explicit RwLock(Args&&... args) : value_(std::forward<Args>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  Task<ReadGuard> read() {
    co_await acquire(false);
    ReadGuard guard(this);
    co_await detail::throw_if_cancelled();  // given up meanwhile: the guard lets go at once
    co_return guard;
  }

  Task<WriteGuard> write() {
    co_await acquire(true);
    WriteGuard guard(this);
    co_await detail::throw_if_cancelled();
    co_return guard;
  }

  // The write side at once, or nothing while it is held or waited for: for callers that skip
  // their turn rather than wait.
  std::optional<WriteGuard> try_write() {
    std::lock_guard lock(mu_);
    if (!free_for(true)) return std::nullopt;
    take(true);
    return WriteGuard(this);
  }

 private:
  struct Waiter {
    bool writer;
    detail::Callback<Unit> grant;
  };

  bool free_for(bool writer) const {
    if (writing_ || !waiting_.empty()) return false;
    return !writer || readers_ == 0;
  }
  void take(bool writer) {
    if (writer)
      writing_ = true;
    else
      ++readers_;
  }

  auto acquire(bool writer) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [this, writer](auto handler) {
          auto work = asio::make_work_guard(asio::get_associated_executor(handler));
          detail::Callback<Unit> grant(
              [h = std::move(handler), work = std::move(work)](Unit) mutable {
                asio::post(work.get_executor(), std::move(h));
              });
          std::unique_lock lock(mu_);
          if (free_for(writer)) {
            take(writer);
            lock.unlock();
            grant(Unit{});
            return;
          }
          waiting_.push_back({writer, std::move(grant)});
        },
        asio::use_awaitable);
  }

  void release(bool writer) {
    std::vector<detail::Callback<Unit>> granted;
    {
      std::lock_guard lock(mu_);
      if (writer)
        writing_ = false;
      else
        --readers_;
      while (!waiting_.empty()) {
        Waiter& next = waiting_.front();
        if (writing_ || (next.writer && readers_ > 0)) break;
        take(next.writer);
        granted.push_back(std::move(next.grant));
        waiting_.pop_front();
        if (writing_) break;
      }
    }
    for (auto& grant : granted) grant(Unit{});
  }

  std::mutex mu_;
  std::size_t readers_ = 0;
  bool writing_ = false;
  std::deque<Waiter> waiting_;
  T value_;
};

}  // namespace vl::rt
