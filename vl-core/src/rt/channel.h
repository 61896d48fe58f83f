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

// An unbounded queue from any thread to coroutines: sending never waits. A receiver given up
// while it waits (a time limit) takes nothing with it: values stay queued until a receiver
// that is still wanted takes them. The channel must outlive its waiting receivers.
template <typename T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues a value. False, and the value dropped, once the channel is closed.
  bool send(T value) {
    std::vector<detail::Callback<Unit>> woken;
    {
      std::lock_guard lock(mu_);
      if (closed_) return false;
      items_.push_back(std::move(value));
      woken.swap(waiters_);
    }
    for (auto& w : woken) w(Unit{});
    return true;
  }

  // The next value if one is queued.
  std::optional<T> try_recv() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  // Waits for the next value; nothing once the channel is closed and drained.
  Task<std::optional<T>> recv() {
    for (;;) {
      if (auto value = try_recv()) co_return value;
      if (closed()) co_return std::nullopt;
      co_await something_to_do();
      co_await detail::throw_if_cancelled();
    }
  }

  // Refuses further values; receivers drain what is queued, then get nothing.
  void close() {
    std::vector<detail::Callback<Unit>> woken;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      woken.swap(waiters_);
    }
    for (auto& w : woken) w(Unit{});
  }

  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  // Completes once a value is queued or the channel is closed.
  auto something_to_do() {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          auto work = asio::make_work_guard(asio::get_associated_executor(handler));
          detail::Callback<Unit> wake(
              [h = std::move(handler), work = std::move(work)](Unit) mutable {
                asio::post(work.get_executor(), std::move(h));
              });
          std::unique_lock lock(mu_);
          if (items_.empty() && !closed_) {
            waiters_.push_back(std::move(wake));
            return;
          }
          lock.unlock();
          wake(Unit{});
        },
        asio::use_awaitable);
  }

  mutable std::mutex mu_;
  std::deque<T> items_;
  std::vector<detail::Callback<Unit>> waiters_;
  bool closed_ = false;
};

}  // namespace vl::rt
