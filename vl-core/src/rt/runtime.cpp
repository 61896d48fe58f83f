#include "rt/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace vl::rt {

namespace {

thread_local Runtime* current_runtime = nullptr;

struct ContextList {
  std::mutex mu;
  std::vector<const asio::execution_context*> live;
  std::vector<std::shared_ptr<void>> kept;
};

// Never destroyed: blocking jobs may still finish while the process ends.
ContextList& contexts() {
  static auto* list = new ContextList;
  return *list;
}

}  // namespace

namespace detail {

void register_context(const asio::execution_context* ctx) {
  auto& list = contexts();
  std::lock_guard lock(list.mu);
  list.live.push_back(ctx);
}

void unregister_context(const asio::execution_context* ctx) {
  auto& list = contexts();
  std::lock_guard lock(list.mu);
  std::erase(list.live, ctx);
}

bool post_if_live(const asio::execution_context* ctx, const std::function<void()>& post) {
  auto& list = contexts();
  std::lock_guard lock(list.mu);
  if (std::find(list.live.begin(), list.live.end(), ctx) == list.live.end()) return false;
  post();
  return true;
}

void keep_forever(std::shared_ptr<void> object) {
  auto& list = contexts();
  std::lock_guard lock(list.mu);
  list.kept.push_back(std::move(object));
}

}  // namespace detail

Runtime::Runtime(std::string name, std::size_t threads)
    : name_(std::move(name)),
      ctx_(static_cast<int>(std::max<std::size_t>(threads, 1))),
      keep_alive_(ctx_.get_executor()) {
  threads = std::max<std::size_t>(threads, 1);
  threads_.reserve(threads);
  detail::register_context(&ctx_);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

Runtime::~Runtime() {
  shutdown();
  // A worker that shut its own runtime down was left running; it has returned from the
  // context by now or is about to.
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  }
  detail::unregister_context(&ctx_);
}

void Runtime::work() {
  current_runtime = this;
  ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
  ctx_.run();
  current_runtime = nullptr;
  {
    std::lock_guard lock(exit_mu_);
    ++exited_;
  }
  exit_cv_.notify_all();
}

bool Runtime::is_current() const { return current_runtime == this; }

void Runtime::shutdown() { (void)shutdown_until(std::chrono::steady_clock::time_point::max()); }

bool Runtime::shutdown_until(std::chrono::steady_clock::time_point deadline) {
  std::lock_guard lock(shutdown_mu_);
  if (!stopped_.exchange(true, std::memory_order_acq_rel)) {
    keep_alive_.reset();
    ctx_.stop();
  }
  if (drained_) return true;
  const auto self = std::this_thread::get_id();
  const bool on_own_worker = std::any_of(threads_.begin(), threads_.end(),
                                         [&](const auto& t) { return t.get_id() == self; });
  {
    // The calling worker has not returned: only the others are waited for.
    const std::size_t others = threads_.size() - (on_own_worker ? 1 : 0);
    auto all_returned = [&] { return exited_ >= others; };
    std::unique_lock wait(exit_mu_);
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      exit_cv_.wait(wait, all_returned);
    } else if (!exit_cv_.wait_until(wait, deadline, all_returned)) {
      return false;
    }
  }
  for (auto& t : threads_)
    if (t.get_id() != self && t.joinable()) t.join();
  // Destroying the waiting tasks runs their destructors here, so none may run on a worker.
  if (!on_own_worker) {
    ctx_.shutdown();
    drained_ = true;
  }
  return true;
}

Runtime* current() { return current_runtime; }

namespace {

enum Pool { Shell, Tracking, Upload, Blocking, PoolCount };

// The process's runtimes live until the process ends: they are never destroyed, so no
// task left in them at exit can outlive the objects it points to.
std::mutex pools_mu;
std::array<Runtime*, PoolCount> pools{};

std::size_t processors() { return std::max(1u, std::thread::hardware_concurrency()); }

Runtime& pool(Pool which) {
  std::lock_guard lock(pools_mu);
  Runtime*& slot = pools[which];
  if (!slot) {
    switch (which) {
      case Shell:
        slot = new Runtime("shell-rt", processors());
        break;
      case Tracking:
        slot = new Runtime("tracking-bg", 4);
        break;
      case Upload:
        slot = new Runtime("upload-bg", 2);
        break;
      case Blocking:
      case PoolCount:
        // Blocking jobs may wait on each other (a join, a nested block_on), so the pool is
        // wider than the machine.
        slot = new Runtime("blocking", std::max<std::size_t>(16, 2 * processors()));
        break;
    }
  }
  return *slot;
}

}  // namespace

Runtime& shell() { return pool(Shell); }
Runtime& tracking() { return pool(Tracking); }
Runtime& upload() { return pool(Upload); }
Runtime& blocking() { return pool(Blocking); }

namespace {

bool shutdown_pools(std::chrono::steady_clock::time_point deadline) {
  std::array<Runtime*, PoolCount> existing;
  {
    std::lock_guard lock(pools_mu);
    existing = pools;
  }
  // The async runtimes first, so nothing hands new work to the blocking pool while it
  // drains its running jobs.
  bool all = true;
  for (Runtime* r : existing)
    if (r && r != existing[Blocking]) all = r->shutdown_until(deadline) && all;
  if (existing[Blocking]) all = existing[Blocking]->shutdown_until(deadline) && all;
  return all;
}

}  // namespace

void shutdown() { (void)shutdown_pools(std::chrono::steady_clock::time_point::max()); }

bool shutdown(std::chrono::milliseconds limit) {
  return shutdown_pools(std::chrono::steady_clock::now() + limit);
}

}  // namespace vl::rt
