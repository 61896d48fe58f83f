#include "rt/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rt/runtime.h"
#include "rt/task.h"

namespace vl::rt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr Duration period = 100ms;

TEST(Interval, FirstTickAtOnceThenMissedTicksBurst) {
  // Checked on the schedule the ticks report, not on how fast a loaded machine ran them.
  struct Seen {
    std::vector<Duration> due;    // each tick's due instant, from the start
    std::vector<Duration> fired;  // when each tick completed, from the start
  };
  auto result = spawn(shell(), []() -> Task<Seen> {
    const Instant start = Clock::now();
    Interval ticks(period);
    Seen seen;
    auto tick = [&]() -> Task<void> {
      seen.due.push_back(co_await ticks.tick() - start);
      seen.fired.push_back(Clock::now() - start);
    };
    co_await tick();
    // Held up for three and a half periods: the ticks due at 100, 200 and 300 ms are late.
    std::this_thread::sleep_for(350ms);
    for (int i = 0; i < 4; ++i) co_await tick();
    co_return seen;
  }());
  auto seen = result.wait().value();
  ASSERT_EQ(seen.due.size(), 5u);
  // The first tick is due at once; the schedule keeps its period whatever the delay.
  EXPECT_LT(seen.due[0], period);
  for (std::size_t i = 1; i < seen.due.size(); ++i)
    EXPECT_EQ(seen.due[i] - seen.due[i - 1], period) << "tick " << i;
  // The three missed ticks were already overdue when they were awaited, so none waited.
  for (std::size_t i = 1; i <= 3; ++i) EXPECT_LT(seen.due[i], 350ms) << "tick " << i;
  EXPECT_GE(seen.fired[1], 350ms);
  // Caught up: the fifth waits for its own time.
  EXPECT_GE(seen.fired[4], seen.due[4]);
  EXPECT_GE(seen.fired[4], 400ms);
}

Task<int> hangs(std::atomic<bool>* resumed) {
  co_await sleep(1h);
  *resumed = true;
  co_return 1;
}

TEST(Timeout, EndsAHungWait) {
  std::atomic<bool> resumed{false};
  auto outcome = spawn(shell(), [](std::atomic<bool>* r) -> Task<std::string> {
    auto limited = co_await timeout(50ms, hangs(r));
    co_return limited.ok() ? "finished" : limited.error().text();
  }(&resumed));
  EXPECT_EQ(outcome.wait().value(), "timed out after 50 ms");
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(resumed) << "the abandoned wait must not carry on";
}

TEST(Timeout, PassesOnTheOperationsOwnOutcome) {
  auto quick = block_on(timeout(1s, []() -> Task<int> {
    co_await sleep(1ms);
    co_return 7;
  }()));
  ASSERT_TRUE(quick.ok());
  EXPECT_EQ(*quick, 7);

  // A failure inside the limit is the operation's, at once, not a time-out.
  const auto start = Clock::now();
  EXPECT_THROW((void)block_on(timeout(10s,
                                      []() -> Task<void> {
                                        co_await sleep(1ms);
                                        throw std::runtime_error("refused");
                                      }())),
               std::runtime_error);
  EXPECT_LT(Clock::now() - start, 5s);

  // An operation that ends without waiting at all.
  auto instant = block_on(timeout(1h, []() -> Task<void> { co_return; }()));
  EXPECT_TRUE(instant.ok());
}

TEST(Timeout, GivesUpAtTheNextWaitPointAfterBlockingWork) {
  std::atomic<bool> blocking_done{false};
  std::atomic<bool> went_on{false};
  auto outcome = spawn(shell(), [](std::atomic<bool>* done, std::atomic<bool>* on) -> Task<bool> {
    auto limited =
        co_await timeout(30ms, [](std::atomic<bool>* d, std::atomic<bool>* o) -> Task<void> {
          co_await spawn_blocking([d] {
            std::this_thread::sleep_for(300ms);
            *d = true;
          }).join();
          co_await sleep(1ms);
          *o = true;
        }(done, on));
    co_return limited.ok();
  }(&blocking_done, &went_on));
  EXPECT_FALSE(outcome.wait().value());
  EXPECT_FALSE(blocking_done) << "the limit does not wait for the blocking job";
  while (!blocking_done) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(went_on);
}

TEST(Timeout, Nests) {
  auto outcome = block_on([]() -> Task<std::string> {
    // The inner limit elapses first and is seen as a value by the outer operation.
    auto outer = co_await timeout(1h, []() -> Task<std::string> {
      auto inner = co_await timeout(20ms, sleep(1h));
      co_return inner.ok() ? "inner finished" : inner.error().text();
    }());
    if (!outer.ok()) co_return "outer timed out";
    // The outer limit elapses first and drops the inner one with its operation.
    auto dropped = co_await timeout(20ms, []() -> Task<void> {
      auto inner = co_await timeout(1h, sleep(1h));
      (void)inner;
    }());
    co_return *outer + " / " + (dropped.ok() ? "finished" : dropped.error().text());
  }());
  EXPECT_EQ(outcome, "timed out after 20 ms / timed out after 20 ms");
}

}  // namespace
}  // namespace vl::rt
