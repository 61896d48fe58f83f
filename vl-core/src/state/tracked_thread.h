#pragma once

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vl::state {

// What a tracking thread does for its session: the stop ends the browser address poller
// before the rest, while its logger session still runs.
enum class ThreadRole { Worker, BrowserPoller };

// A tracking thread: a std::jthread that also tells when its function has returned, so
// that a waiter can give up after a time limit instead of joining forever. Destroying a
// handle whose thread still runs asks it to stop and joins it, as std::jthread does.
class TrackedThread {
 public:
  TrackedThread() = default;

  // Runs f(stop_token) or f() on a new thread.
  template <typename F>
  requires(std::invocable<std::decay_t<F>&, std::stop_token> ||
           std::invocable<std::decay_t<F>&>) explicit TrackedThread(F&& f)
      : finished_(std::make_shared<Finished>()) {
    thread_ =
        std::jthread([finished = finished_, fn = std::forward<F>(f)](std::stop_token stop) mutable {
          Finished::Mark mark{*finished};
          if constexpr (std::invocable<std::decay_t<F>&, std::stop_token>)
            std::invoke(fn, std::move(stop));
          else
            std::invoke(fn);
        });
  }

  TrackedThread(TrackedThread&&) noexcept = default;
  TrackedThread& operator=(TrackedThread&&) noexcept = default;

  bool joinable() const { return thread_.joinable(); }
  void request_stop() { thread_.request_stop(); }
  void join() { thread_.join(); }
  void detach() { thread_.detach(); }
  std::thread::id get_id() const { return thread_.get_id(); }

  // The tracking session the thread belongs to (0 when none was given) and its role there.
  TrackedThread& belongs_to(std::uint32_t session, ThreadRole role = ThreadRole::Worker) {
    session_ = session;
    role_ = role;
    return *this;
  }
  std::uint32_t session() const { return session_; }
  ThreadRole role() const { return role_; }

  // Waits until the thread's function has returned or the deadline has passed; true when
  // it has returned (a join then returns at once). A handle without a thread counts as
  // finished.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const;

 private:
  struct Finished {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;

    struct Mark {
      Finished& f;
      ~Mark() {
        std::lock_guard lock(f.mu);
        f.done = true;
        f.cv.notify_all();
      }
    };
  };

  std::shared_ptr<Finished> finished_;
  std::jthread thread_;
  std::uint32_t session_ = 0;
  ThreadRole role_ = ThreadRole::Worker;
};

struct JoinCount {
  std::size_t joined = 0;
  std::size_t detached = 0;  // still running at the deadline (or the caller's own)
  bool timed_out = false;
};

// Asks every thread to stop, then joins them in order; once the deadline has passed the
// threads still running are detached and left running. A thread never joins itself: its own
// handle is detached.
JoinCount join_until(std::vector<TrackedThread>& threads,
                     std::chrono::steady_clock::time_point deadline);

}  // namespace vl::state
