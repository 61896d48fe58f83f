#pragma once

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/result.h"
#include "rt/task.h"

namespace vl::rt {

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;

// Waits without holding a worker.
Task<void> sleep(Duration duration);

// A periodic timer: the first tick completes at once, each later one a period after the
// previous one fell due. Ticks are never skipped: ticks missed while the caller was held up
// complete at once, one after another, until the schedule has caught up.
class Interval {
 public:
  // The schedule starts now. A period below 1 ms counts as 1 ms.
  explicit Interval(Duration period);

  // Waits for the next tick and answers the instant it fell due.
  Task<Instant> tick();

  Duration period() const { return period_; }
  // The instant the next tick falls due (in the past while ticks are overdue).
  Instant due() const { return next_; }

 private:
  Duration period_;
  Instant next_;
  std::optional<asio::steady_timer> timer_;
};

// The error of an operation that ran into its time limit.
struct TimedOut {
  std::chrono::milliseconds limit;
  std::string text() const;
};

namespace detail {

template <typename V>
struct Race {
  explicit Race(const asio::any_io_executor& ex) : timer(ex) {}
  asio::steady_timer timer;
  asio::cancellation_signal cancel;
  std::optional<V> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
Task<void> race_operation(Task<T> op, std::shared_ptr<Race<Value<T>>> race) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
      race->value.emplace();
    } else {
      T value = co_await std::move(op);
      race->value.emplace(std::move(value));
    }
  } catch (...) {
    race->error = std::current_exception();
  }
  race->done = true;
  race->timer.cancel();
}

// Runs on a strand that the operation shares, so the limit's timer, the operation's end
// and its cancellation never run at the same time.
template <typename T>
Task<std::optional<Result<Value<T>, TimedOut>>> race_limit(Duration limit, Task<T> op) {
  auto ex = co_await asio::this_coro::executor;
  auto race = std::make_shared<Race<Value<T>>>(ex);
  race->timer.expires_after(limit);
  asio::co_spawn(ex, race_operation<T>(std::move(op), race),
                 asio::bind_cancellation_slot(race->cancel.slot(), asio::detached));
  std::error_code ec;
  if (!race->done) co_await race->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  if (race->done) {
    if (race->error) std::rethrow_exception(race->error);
    co_return std::move(*race->value);
  }
  // Drop the operation at the wait point where it stands.
  race->cancel.emit(asio::cancellation_type::terminal);
  if (ec == asio::error::operation_aborted) throw std::system_error(ec);  // we were cancelled
  co_return Err{TimedOut{std::chrono::duration_cast<std::chrono::milliseconds>(limit)}};
}

}  // namespace detail

// Runs `op` under a time limit: its value, or TimedOut once the limit has passed. The
// operation is then cancelled and given up at the wait point where it stands (work already
// running on the blocking pool finishes there unseen). What it throws is rethrown.
template <typename T>
Task<Result<Value<T>, TimedOut>> timeout(Duration limit, Task<T> op) {
  using Strand = asio::strand<asio::any_io_executor>;
  asio::any_io_executor ex = co_await asio::this_coro::executor;
  if (ex.target<Strand>() == nullptr) ex = asio::make_strand(ex);
  auto outcome =
      co_await asio::co_spawn(ex, detail::race_limit<T>(limit, std::move(op)), asio::use_awaitable);
  co_return std::move(*outcome);
}

}  // namespace vl::rt
