#include "rt/timer.h"

#include <fmt/format.h>

#include <algorithm>

namespace vl::rt {

Task<void> sleep(Duration duration) {
  co_await detail::throw_if_cancelled();
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

Interval::Interval(Duration period)
    : period_(std::max<Duration>(period, std::chrono::milliseconds(1))),
      next_(std::chrono::steady_clock::now()) {}

Task<Instant> Interval::tick() {
  co_await detail::throw_if_cancelled();
  if (!timer_) timer_.emplace(co_await asio::this_coro::executor);
  timer_->expires_at(next_);
  co_await timer_->async_wait(asio::use_awaitable);
  Instant due = next_;
  next_ += period_;
  co_return due;
}

std::string TimedOut::text() const { return fmt::format("timed out after {} ms", limit.count()); }

}  // namespace vl::rt
