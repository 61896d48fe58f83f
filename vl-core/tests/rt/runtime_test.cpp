#include "rt/runtime.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "rt/task.h"
#include "rt/timer.h"

namespace vl::rt {
namespace {

using namespace std::chrono_literals;

std::string thread_name() {
  char buf[32] = {};
  ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
  return buf;
}

struct Seen {
  std::mutex mu;
  std::set<std::thread::id> threads;
  std::set<std::string> names;
  std::set<Runtime*> runtimes;
};

Task<void> note_where(Seen* seen) {
  {
    std::lock_guard lock(seen->mu);
    seen->runtimes.insert(current());
  }
  co_await sleep(20ms);  // keep the worker's peers busy so the tasks spread out
  std::lock_guard lock(seen->mu);
  seen->threads.insert(std::this_thread::get_id());
  seen->names.insert(thread_name());
  seen->runtimes.insert(current());
}

TEST(Runtime, NamedPoolsRunTasksOnTheirOwnWorkers) {
  struct Case {
    Runtime& runtime;
    std::string name;
    std::size_t threads;
  };
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  for (const Case& c : {Case{tracking(), "tracking-bg", 4}, Case{upload(), "upload-bg", 2},
                        Case{shell(), "shell-rt", processors}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.runtime.name(), c.name);
    EXPECT_EQ(c.runtime.thread_count(), c.threads);
    Seen seen;
    std::vector<JoinHandle<void>> handles;
    for (int i = 0; i < 16; ++i) handles.push_back(spawn(c.runtime, note_where(&seen)));
    for (auto& h : handles) ASSERT_TRUE(h.wait().ok());
    EXPECT_EQ(seen.names, std::set<std::string>{c.name});
    EXPECT_EQ(seen.runtimes, std::set<Runtime*>{&c.runtime});
    EXPECT_LE(seen.threads.size(), c.threads);
    EXPECT_EQ(seen.threads.count(std::this_thread::get_id()), 0u);
  }
  EXPECT_EQ(&tracking(), &tracking()) << "a named pool is created once";
}

TEST(Runtime, CurrentIsSetOnWorkersOnly) {
  EXPECT_EQ(current(), nullptr);
  EXPECT_FALSE(tracking().is_current());

  auto on_pool = spawn(tracking(), []() -> Task<Runtime*> { co_return current(); }());
  EXPECT_EQ(on_pool.wait().value(), &tracking());

  auto on_blocking = spawn_blocking([] { return current(); });
  EXPECT_EQ(on_blocking.wait().value(), &blocking());

  // A plain thread, and a coroutine driven by block_on from the main thread, belong to no
  // runtime.
  Runtime* on_thread = &shell();
  std::thread([&] { on_thread = current(); }).join();
  EXPECT_EQ(on_thread, nullptr);
  EXPECT_EQ(block_on([]() -> Task<Runtime*> { co_return current(); }()), nullptr);
}

Task<int> answer_after(Duration d, int value) {
  co_await sleep(d);
  co_return value;
}

Task<int> throws_after(Duration d) {
  co_await sleep(d);
  throw std::runtime_error("boom");
}

TEST(Spawn, JoinGivesTheValueOrWhyThereIsNone) {
  Runtime rt("spawn-test", 2);

  EXPECT_EQ(spawn(rt, answer_after(5ms, 7)).wait().value(), 7);

  auto failed = spawn(rt, throws_after(5ms)).wait();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "task failed: boom");

  // Awaited from another coroutine, on another runtime.
  auto joined = spawn(shell(), [](Runtime* rt) -> Task<int> {
    auto value = co_await spawn(*rt, answer_after(5ms, 40)).join();
    co_return value.value() + 2;
  }(&rt));
  EXPECT_EQ(joined.wait().value(), 42);

  // Joining a task that has already ended.
  auto early = spawn(rt, answer_after(0ms, 3));
  while (!early.finished()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(block_on(early.join()).value(), 3);
}

TEST(Spawn, TasksOfAStoppedRuntimeAreCancelled) {
  std::optional<JoinHandle<int>> pending;
  {
    Runtime rt("stop-test", 1);
    pending.emplace(spawn(rt, answer_after(1h, 1)));
    rt.shutdown();
    auto late = spawn(rt, answer_after(0ms, 2)).wait();
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "task cancelled");
  }
  // The runtime is gone and took the sleeping task with it.
  auto outcome = pending->wait();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "task cancelled");
}

Task<int> throws_now() {
  throw std::runtime_error("boom");
  co_return 0;
}

TEST(Spawn, DetachedFailureIsReported) {
  console::Capture capture;
  Runtime rt("detach-test", 1);
  spawn(rt, throws_now());  // dropped at once, fails later
  auto kept = spawn(rt, throws_after(1ms));
  while (!kept.finished()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"❌ task failed: boom"});

  kept = spawn(rt, throws_after(0ms));  // the failed task's handle goes unjoined
  EXPECT_EQ(capture.err_lines(), std::vector<std::string>(2, "❌ task failed: boom"));
  EXPECT_FALSE(kept.wait().ok());
  kept = spawn(rt, answer_after(0ms, 1));
  EXPECT_EQ(capture.err_lines().size(), 2u) << "a joined failure is not reported again";
}

TEST(SpawnBlocking, RunsOnTheBlockingPoolWithoutHoldingTheCallersWorker) {
  Runtime rt("one-worker", 1);
  std::atomic<int> progress{0};
  std::atomic<bool> release{false};

  // The only worker awaits a blocking job that runs until the test lets it go; meanwhile a
  // second task on the same worker must be able to run.
  auto slow = spawn(rt, [](std::atomic<bool>* go) -> Task<std::string> {
    auto r = co_await spawn_blocking([go] {
               // At most 20 s: a job that held the worker would keep the quick task waiting.
               const auto until = std::chrono::steady_clock::now() + 20s;
               while (!go->load() && std::chrono::steady_clock::now() < until)
                 std::this_thread::sleep_for(1ms);
               return thread_name();
             }).join();
    co_return r.value();
  }(&release));
  auto quick = spawn(rt, [](std::atomic<int>* p) -> Task<void> {
    co_await sleep(10ms);
    p->store(1);
  }(&progress));

  const bool quick_ran = quick.wait().ok();
  EXPECT_FALSE(slow.finished()) << "the blocking job should still be running";
  release = true;
  ASSERT_TRUE(quick_ran);
  EXPECT_EQ(slow.wait().value(), "blocking");

  auto failed = spawn_blocking([]() -> int { throw std::runtime_error("disk gone"); }).wait();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "task failed: disk gone");
}

// A runtime may go as soon as its task has the blocking job's result: the pool thread that
// handed it over must not touch the runtime afterwards.
TEST(SpawnBlocking, RuntimeCanEndRightAfterTheJoinedResultArrives) {
  for (int i = 0; i < 200; ++i) {
    Runtime rt("short-lived", 1);
    auto task = spawn(rt, []() -> Task<int> {
      auto r = co_await spawn_blocking([] { return 7; }).join();
      co_return r.value();
    }());
    ASSERT_EQ(task.wait().value(), 7);
  }
}

// The waiting task's runtime is destroyed while the blocking job it awaits still runs (a
// caller that gave up, or the end of the process): the job's late completion must not touch
// the destroyed runtime.
TEST(SpawnBlocking, RuntimeCanGoWhileAJobItAwaitsStillRuns) {
  std::mutex gate;
  std::unique_lock held(gate);
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  {
    Runtime rt("goes-first", 1);
    // The coroutine takes its state as parameters: a capturing lambda would die before it.
    auto waiting = spawn(
        rt, [](std::mutex* g, std::atomic<bool>* begun, std::atomic<bool>* done) -> Task<int> {
          auto job = spawn_blocking([g, begun, done] {
            *begun = true;
            std::lock_guard wait_for_the_test(*g);
            *done = true;
            return 1;
          });
          auto r = co_await job.join();
          co_return r.value();
        }(&gate, &started, &finished));
    // On a busy machine the task may not have run yet: the runtime must go while it waits.
    while (!started) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // the task is waiting for the job now
  }
  held.unlock();
  while (!finished) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);  // the job's completion has been delivered (or kept)
  SUCCEED();
}

TEST(BlockOn, CompletesFromAnyThreadIncludingASingleWorker) {
  EXPECT_EQ(block_on(answer_after(5ms, 1)), 1);
  EXPECT_THROW(block_on(throws_after(1ms)), std::runtime_error);

  // On the only worker of a runtime: the operation must not need that worker, and awaiting
  // a blocking job from it must come back to the block_on caller.
  Runtime rt("one-worker", 1);
  auto nested = spawn(rt, []() -> Task<int> {
    Runtime* here = current();
    int value = block_on([]() -> Task<int> {
      auto r = co_await spawn_blocking([] { return 20; }).join();
      co_await sleep(5ms);
      co_return r.value() + 1;
    }());
    co_return current() == here ? value * 2 : -1;
  }());
  EXPECT_EQ(nested.wait().value(), 42);
}

TEST(Shutdown, JoinsTheWorkersAndStopsEveryTask) {
  Runtime rt("shutdown-test", 2);
  std::atomic<int> turns{0};
  std::atomic<bool> handler_done{false};

  auto endless = spawn(rt, [](std::atomic<int>* n) -> Task<void> {
    for (;;) {
      co_await sleep(1ms);
      ++*n;
    }
  }(&turns));
  // A handler that is running when the shutdown comes is waited for.
  asio::post(rt.executor(), [&] {
    std::this_thread::sleep_for(100ms);
    handler_done = true;
  });
  while (turns < 5) std::this_thread::sleep_for(1ms);

  rt.shutdown();
  EXPECT_TRUE(rt.stopped());
  EXPECT_TRUE(handler_done);
  const int after = turns;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(turns, after) << "no task runs after the shutdown";
  auto outcome = endless.wait();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "task cancelled");
  rt.shutdown();  // a second call is harmless
}

TEST(Shutdown, WithALimitGivesUpOnAWorkerThatDoesNotReturnAndCanWaitAgainLater) {
  Runtime rt("bounded-stop", 2);
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  // A job stuck in a call that does not return (a request to a server that never answers).
  asio::post(rt.executor(), [&] {
    entered = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  while (!entered) std::this_thread::sleep_for(1ms);

  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(rt.shutdown_until(began + 200ms));
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 5s);
  EXPECT_TRUE(rt.stopped());

  release = true;
  EXPECT_TRUE(rt.shutdown_until(std::chrono::steady_clock::now() + 30s));
  EXPECT_TRUE(rt.shutdown_until(std::chrono::steady_clock::now()));  // drained: at once
}

TEST(Shutdown, FromOneOfItsOwnWorkersDoesNotDeadlock) {
  auto rt = std::make_unique<Runtime>("self-stop", 2);
  auto h = spawn(*rt, [](Runtime* r) -> Task<bool> {
    r->shutdown();
    co_return r->stopped();
  }(rt.get()));
  EXPECT_TRUE(h.wait().value());
  rt.reset();
}

}  // namespace
}  // namespace vl::rt
