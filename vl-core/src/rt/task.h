#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "rt/runtime.h"

namespace vl::rt {

// A coroutine of the runtime: `Task<int> f() { co_await sleep(10ms); co_return 1; }`.
//
// g++ 12: inside a coroutine, a lambda written within a co_await expression that captures by
// value something with a destructor (a shared_ptr, a string) is destroyed twice. Capture
// pointers or references there, or build the lambda in a statement of its own.
template <typename T = void>
using Task = asio::awaitable<T>;

// What a task of type T yields as a value (Unit for void).
template <typename T>
using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

// What joining a task gives: its value, or why it has none ("task failed: ..." when it
// threw, "task cancelled" when its runtime shut down before it finished).
template <typename T>
using Joined = Result<Value<T>>;

namespace detail {

// The execution context an executor belongs to.
template <typename Executor>
const asio::execution_context* context_of(const Executor& executor) {
  if constexpr (requires { asio::query(executor, asio::execution::context); })
    return &asio::query(executor, asio::execution::context);
  else
    return &asio::query(executor, asio::execution::context_as<asio::execution_context&>);
}

// Text of an exception that escaped a task.
std::string failure_text(std::exception_ptr error);
// Reports the failure of a task nobody will join.
void report_detached_failure(const std::string& text);
// Ends the calling coroutine with asio::error::operation_aborted when it has been cancelled
// (asio only cancels the operation being awaited; this makes every wait point honour it).
Task<void> throw_if_cancelled();

// A move-only callable of one argument.
template <typename Arg>
class Callback {
 public:
  Callback() = default;
  template <typename F>
  explicit Callback(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}
  explicit operator bool() const { return impl_ != nullptr; }
  void operator()(Arg arg) { impl_->call(std::move(arg)); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call(Arg arg) = 0;
  };
  template <typename F>
  struct Impl final : Base {
    explicit Impl(F fn) : f(std::move(fn)) {}
    void call(Arg arg) override { f(std::move(arg)); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

// The meeting point of a running task and its handle.
template <typename V>
class JoinState {
 public:
  // Records the outcome once; later calls are ignored.
  void finish(Result<V> outcome, bool failed) {
    std::unique_lock lock(mu_);
    if (finished_) return;
    finished_ = true;
    if (waiter_) {
      auto waiter = std::move(waiter_);
      lock.unlock();
      waiter(std::move(outcome));
      return;
    }
    if (failed && detached_) {
      lock.unlock();
      report_detached_failure(outcome.error());
      return;
    }
    outcome_.emplace(std::move(outcome));
    failed_ = failed;
    cv_.notify_all();
  }

  Result<V> wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return outcome_.has_value(); });
    return take();
  }

  // Calls `handler` with the outcome, on the handler's own executor.
  template <typename Handler>
  void on_finish(Handler handler) {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    // The guard travels with the handler and is released where the handler runs: once the
    // handler is posted nothing here may touch its runtime, which can be gone as soon as the
    // handler has run.
    // A waiter whose runtime has been destroyed is neither run nor destroyed (see
    // detail::post_if_live).
    auto deliver = [h = std::move(handler), work = std::move(work)](Result<V> r) mutable {
      auto executor = asio::get_associated_executor(h);
      const bool posted = detail::post_if_live(detail::context_of(executor), [&] {
        asio::post(executor, [h = std::move(h), r = std::move(r),
                              work = std::move(work)]() mutable { std::move(h)(std::move(r)); });
      });
      if (!posted)
        detail::keep_forever(std::make_shared<std::pair<decltype(h), decltype(work)>>(
            std::move(h), std::move(work)));
    };
    std::unique_lock lock(mu_);
    if (outcome_) {
      auto r = take();
      lock.unlock();
      deliver(std::move(r));
      return;
    }
    waiter_ = Callback<Result<V>>(std::move(deliver));
  }

  bool finished() const {
    std::lock_guard lock(mu_);
    return finished_;
  }

  // The handle is gone: a failure from now on, or one already waiting, is reported.
  void detach() {
    std::unique_lock lock(mu_);
    detached_ = true;
    if (outcome_ && failed_) {
      auto r = take();
      lock.unlock();
      report_detached_failure(r.error());
    }
  }

 private:
  Result<V> take() {
    Result<V> r = std::move(*outcome_);
    outcome_.reset();
    return r;
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Result<V>> outcome_;
  Callback<Result<V>> waiter_;
  bool finished_ = false;
  bool failed_ = false;
  bool detached_ = false;
};

// Owned by the running job; dropping it unfinished (the job's runtime went away) reports
// the job cancelled.
template <typename V>
class Completer {
 public:
  explicit Completer(std::shared_ptr<JoinState<V>> state) : state_(std::move(state)) {}
  Completer(Completer&&) noexcept = default;
  Completer& operator=(Completer&&) = delete;
  ~Completer() {
    if (state_) state_->finish(Err{"task cancelled"}, false);
  }

  void succeed(V value) { std::exchange(state_, nullptr)->finish(std::move(value), false); }
  void fail(std::exception_ptr error) {
    std::exchange(state_, nullptr)->finish(Err{failure_text(error)}, true);
  }

 private:
  std::shared_ptr<JoinState<V>> state_;
};

template <typename T>
Task<void> run_task(Task<T> task, Completer<Value<T>> done) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      done.succeed(Unit{});
    } else {
      T value = co_await std::move(task);
      done.succeed(std::move(value));
    }
  } catch (...) {
    done.fail(std::current_exception());
  }
}

template <typename T>
Task<void> store_value(Task<T> task, std::optional<Value<T>>* out) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    out->emplace();
  } else {
    T value = co_await std::move(task);
    out->emplace(std::move(value));
  }
}

}  // namespace detail

// A handle to a spawned task. Dropping it detaches the task, which runs on; a detached task
// that throws is reported on the console. Either join() or wait() may be used, once.
template <typename T>
class JoinHandle {
 public:
  using State = detail::JoinState<Value<T>>;

  explicit JoinHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  JoinHandle(JoinHandle&& other) noexcept
      : state_(std::move(other.state_)), joined_(std::exchange(other.joined_, false)) {}
  JoinHandle& operator=(JoinHandle&& other) noexcept {
    if (this != &other) {
      if (state_) state_->detach();
      state_ = std::move(other.state_);
      joined_ = std::exchange(other.joined_, false);
    }
    return *this;
  }
  ~JoinHandle() {
    if (state_) state_->detach();
  }

  // Awaits the task's end from a coroutine.
  Task<Joined<T>> join() {
    assert(state_ && !joined_);
    joined_ = true;
    return await_outcome(state_);
  }

  // Blocks the calling thread until the task ends. On a worker of the task's own runtime
  // this holds that worker: never do it where the task could be left without one.
  Joined<T> wait() {
    assert(state_ && !joined_);
    joined_ = true;
    return state_->wait();
  }

  // True once the task has ended.
  bool finished() const { return state_ && state_->finished(); }

 private:
  static Task<Joined<T>> await_outcome(std::shared_ptr<State> state) {
    // The initiation holds a plain pointer (this frame keeps the state alive): g++ 12 destroys
    // an initiation object of asio's awaitable twice, which a shared_ptr does not survive.
    State* raw = state.get();
    auto outcome = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Joined<T>)>(
        [raw](auto handler) { raw->on_finish(std::move(handler)); }, asio::use_awaitable);
    co_await detail::throw_if_cancelled();
    co_return outcome;
  }

  std::shared_ptr<State> state_;
  bool joined_ = false;
};

// Starts a coroutine on a runtime.
template <typename T>
JoinHandle<T> spawn(Runtime& runtime, Task<T> task) {
  auto state = std::make_shared<detail::JoinState<Value<T>>>();
  JoinHandle<T> handle(state);
  detail::Completer<Value<T>> done(state);
  if (!runtime.stopped())
    asio::co_spawn(runtime.executor(), detail::run_task<T>(std::move(task), std::move(done)),
                   asio::detached);
  return handle;
}

// Runs a plain function on the blocking pool (database, HTTP, file and image work, joins);
// `co_await spawn_blocking(f).join()` awaits it without holding a worker of the caller.
template <typename F>
JoinHandle<std::invoke_result_t<F&>> spawn_blocking(F f) {
  using T = std::invoke_result_t<F&>;
  auto state = std::make_shared<detail::JoinState<Value<T>>>();
  JoinHandle<T> handle(state);
  detail::Completer<Value<T>> done(state);
  Runtime& pool = blocking();
  if (!pool.stopped()) {
    asio::post(pool.executor(), [f = std::move(f), done = std::move(done)]() mutable {
      try {
        if constexpr (std::is_void_v<T>) {
          f();
          done.succeed(Unit{});
        } else {
          done.succeed(f());
        }
      } catch (...) {
        done.fail(std::current_exception());
      }
    });
  }
  return handle;
}

// Runs a coroutine to completion from plain code, on a private scheduler driven by the
// calling thread, and returns its value (or rethrows what it threw). Works on any thread,
// a runtime's worker included: the other workers go on meanwhile, and rt::current() stays
// what it was. Returns once everything the coroutine left on that scheduler has ended.
template <typename T>
T block_on(Task<T> task) {
  asio::io_context ctx(1);
  detail::register_context(&ctx);
  auto busy = asio::make_work_guard(ctx);
  std::optional<Value<T>> value;
  std::exception_ptr error;
  asio::co_spawn(ctx, detail::store_value<T>(std::move(task), &value), [&](std::exception_ptr e) {
    error = e;
    busy.reset();
  });
  ctx.run();
  detail::unregister_context(&ctx);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace vl::rt
