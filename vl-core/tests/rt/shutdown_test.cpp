#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rt/runtime.h"
#include "rt/task.h"
#include "rt/timer.h"

namespace vl::rt {
namespace {

using namespace std::chrono_literals;

TEST(ProcessShutdown, JoinsEveryPool) {
  std::atomic<int> turns{0};
  std::vector<JoinHandle<void>> loops;
  for (Runtime* rt : {&shell(), &tracking(), &upload()})
    loops.push_back(spawn(*rt, [](std::atomic<int>* n) -> Task<void> {
      for (;;) {
        co_await sleep(1ms);
        ++*n;
      }
    }(&turns)));
  std::atomic<bool> blocking_done{false};
  spawn_blocking([&] {
    std::this_thread::sleep_for(50ms);
    blocking_done = true;
  });
  while (turns < 30) std::this_thread::sleep_for(1ms);

  shutdown();

  for (Runtime* rt : {&shell(), &tracking(), &upload(), &blocking()}) EXPECT_TRUE(rt->stopped());
  EXPECT_TRUE(blocking_done) << "running blocking work is waited for";
  const int after = turns;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(turns, after);
  for (auto& loop : loops) {
    auto outcome = loop.wait();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "task cancelled");
  }

  auto late = spawn(tracking(), []() -> Task<int> { co_return 1; }()).wait();
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "task cancelled");
  auto late_blocking = spawn_blocking([] { return 1; }).wait();
  ASSERT_FALSE(late_blocking.ok());
  EXPECT_EQ(late_blocking.error(), "task cancelled");
}

}  // namespace
}  // namespace vl::rt
