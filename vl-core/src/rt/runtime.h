#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl::rt {

// A pool of worker threads running one Asio context. Coroutines and handlers posted to
// its executor run on any of its workers.
class Runtime {
 public:
  // Starts `threads` workers (at least one), each named `name` (cut to 15 characters).
  Runtime(std::string name, std::size_t threads);
  // Shuts down, then drops every task that never finished.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  const std::string& name() const { return name_; }
  std::size_t thread_count() const { return threads_.size(); }
  asio::any_io_executor executor() { return ctx_.get_executor(); }

  // True on one of this runtime's workers.
  bool is_current() const;
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }

  // Stops the workers and joins them, then drops the tasks that never finished (their
  // handles report them cancelled). Safe to call twice and from one of its own workers: that
  // worker ends when its handler returns, and the destructor joins it and drops the rest.
  void shutdown();
  // The same, waiting for the workers only until `deadline`. False when a worker still runs
  // a handler then: the runtime is stopped, but its workers and waiting tasks are left as
  // they are (a later call may wait for them again).
  bool shutdown_until(std::chrono::steady_clock::time_point deadline);

 private:
  // An Asio context that can drop its pending handlers without being destroyed.
  struct Context : asio::io_context {
    using asio::io_context::io_context;
    using asio::io_context::shutdown;
  };

  void work();

  std::string name_;
  Context ctx_;
  asio::executor_work_guard<asio::io_context::executor_type> keep_alive_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopped_{false};
  std::mutex shutdown_mu_;
  bool drained_ = false;  // joined and its waiting tasks dropped; under shutdown_mu_
  // Workers that have returned from the context.
  std::mutex exit_mu_;
  std::condition_variable exit_cv_;
  std::size_t exited_ = 0;
};

// The runtime whose worker runs the calling thread, or nullptr on any other thread (the
// main thread, tracking threads, a thread inside block_on from outside every runtime).
Runtime* current();

// The process's runtimes, each created on first use and kept for the whole process:
// the shell's runtime (one worker per processor) for commands and background loops,
Runtime& shell();
// "tracking-bg" (4 workers) for the tracking start-up and its polls,
Runtime& tracking();
// "upload-bg" (2 workers) for the media upload worker,
Runtime& upload();
// and the pool for blocking work (database, HTTP, files, joins); see spawn_blocking.
Runtime& blocking();

// Stops and joins every runtime above that exists. Their unfinished tasks, and tasks spawned
// on them later, never run (their handles report them cancelled).
void shutdown();
// The same, waiting at most `limit` in all. False when a worker was still busy then (a
// blocking job that does not return): the process must then end without destroying what
// those workers may still touch.
bool shutdown(std::chrono::milliseconds limit);

namespace detail {

// The contexts that completions may still be posted to: those of live runtimes, and that of
// a block_on while it runs. A runtime leaves the list, under its lock, just before its context
// is destroyed, so a blocking job that finishes after its waiter's runtime has gone never
// posts into freed memory.
void register_context(const asio::execution_context* ctx);
void unregister_context(const asio::execution_context* ctx);
// Runs `post` under the list's lock when `ctx` is listed; answers whether it ran.
bool post_if_live(const asio::execution_context* ctx, const std::function<void()>& post);
// Keeps an object for the rest of the process: a completion whose context has gone can be
// neither run nor destroyed (destroying it would touch that context).
void keep_forever(std::shared_ptr<void> object);

}  // namespace detail

}  // namespace vl::rt
