#include "rt/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rt/runtime.h"
#include "rt/task.h"
#include "rt/timer.h"

namespace vl::rt {
namespace {

using namespace std::chrono_literals;

struct Log {
  std::mutex mu;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lock(mu);
    events.push_back(std::move(e));
  }
};

Task<void> reader(RwLock<int>* lock, Log* log, std::string name, Duration hold) {
  auto guard = co_await lock->read();
  log->add(name + " reads " + std::to_string(*guard));
  co_await sleep(hold);
  log->add(name + " done");
}

Task<void> writer(RwLock<int>* lock, Log* log, std::string name, int value, Duration hold) {
  auto guard = co_await lock->write();
  log->add(name + " writes");
  *guard = value;
  co_await sleep(hold);
  log->add(name + " done");
}

TEST(RwLock, ReadersShareAWriterIsAloneAndWaitersKeepTheirTurn) {
  RwLock<int> lock(1);
  Log log;
  std::vector<JoinHandle<void>> tasks;
  // r1 and r2 overlap; w1 waits for both; r3 arrives after w1 and waits for it.
  tasks.push_back(spawn(shell(), reader(&lock, &log, "r1", 150ms)));
  tasks.push_back(spawn(shell(), reader(&lock, &log, "r2", 150ms)));
  std::this_thread::sleep_for(40ms);
  tasks.push_back(spawn(shell(), writer(&lock, &log, "w1", 2, 30ms)));
  std::this_thread::sleep_for(40ms);
  tasks.push_back(spawn(shell(), reader(&lock, &log, "r3", 0ms)));
  for (auto& t : tasks) ASSERT_TRUE(t.wait().ok());

  ASSERT_EQ(log.events.size(), 8u);
  // Both first readers were in before either left.
  EXPECT_EQ(std::set<std::string>(log.events.begin(), log.events.begin() + 2),
            (std::set<std::string>{"r1 reads 1", "r2 reads 1"}));
  EXPECT_EQ(std::vector<std::string>(log.events.begin() + 4, log.events.end()),
            (std::vector<std::string>{"w1 writes", "w1 done", "r3 reads 2", "r3 done"}));
}

TEST(RwLock, AWaiterGivenUpByATimeLimitLeavesTheLockUsable) {
  RwLock<std::string> lock("a");
  auto outcome = block_on([](RwLock<std::string>* l) -> Task<std::string> {
    auto held = co_await l->read();
    // The writer cannot get in while this reader holds the lock.
    auto waited = co_await timeout(20ms, [](RwLock<std::string>* l2) -> Task<void> {
      auto w = co_await l2->write();
      *w = "lost";
    }(l));
    if (waited.ok()) co_return "the writer got in";
    { auto gone = std::move(held); }
    // The abandoned writer is served, finds itself given up and lets go at once.
    auto w = co_await l->write();
    *w += "b";
    co_return *w;
  }(&lock));
  EXPECT_EQ(outcome, "ab");
}

TEST(RwLock, TryWriteTakesAFreeLockOnlyAndNeverQueues) {
  RwLock<int> lock(0);
  {
    auto first = lock.try_write();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(lock.try_write().has_value());
  }
  // Released: free again, and a reader keeps a would-be writer out.
  EXPECT_TRUE(lock.try_write().has_value());
  auto seen = block_on([](RwLock<int>* l) -> Task<bool> {
    auto r = co_await l->read();
    co_return l->try_write().has_value();
  }(&lock));
  EXPECT_FALSE(seen);
  auto w = lock.try_write();
  ASSERT_TRUE(w.has_value());
  **w = 5;
  w.reset();
  EXPECT_EQ(block_on([](RwLock<int>* l) -> Task<int> { co_return *co_await l->read(); }(&lock)), 5);
}

}  // namespace
}  // namespace vl::rt
