#include "rt/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rt/runtime.h"
#include "rt/task.h"
#include "rt/timer.h"

namespace vl::rt {
namespace {

using namespace std::chrono_literals;
using Item = std::pair<int, int>;  // producer, sequence number

TEST(Channel, CarriesEveryValueFromPlainThreadsInOrderUntilClosed) {
  constexpr int kProducers = 4;
  constexpr int kItems = 500;
  Channel<Item> channel;
  auto consumer = spawn(upload(), [](Channel<Item>* ch) -> Task<std::vector<int>> {
    std::vector<int> next(kProducers, 0);
    while (auto item = co_await ch->recv()) {
      auto [producer, seq] = *item;
      if (seq != next[producer]) throw std::logic_error("out of order");
      ++next[producer];
    }
    co_return next;
  }(&channel));

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&channel, p] {
      for (int i = 0; i < kItems; ++i) {
        ASSERT_TRUE(channel.send({p, i}));
        if (i % 100 == 0) std::this_thread::sleep_for(1ms);  // let the consumer wait now and then
      }
    });
  for (auto& t : producers) t.join();
  channel.close();
  EXPECT_FALSE(channel.send({0, kItems})) << "a closed channel refuses values";

  EXPECT_EQ(consumer.wait().value(), std::vector<int>(kProducers, kItems));
}

TEST(Channel, AReceiverGivenUpByATimeLimitLosesNothing) {
  Channel<std::string> channel;
  auto outcome = spawn(shell(), [](Channel<std::string>* ch) -> Task<std::string> {
    // Nothing comes within the limit: the receiver is given up while it waits.
    auto first = co_await timeout(20ms, ch->recv());
    if (first.ok()) co_return "received too early";
    ch->send("job");  // wakes the given-up receiver too; it must leave the value alone
    co_await sleep(5ms);
    auto second = co_await timeout(1s, ch->recv());
    co_return second.ok() && *second ? **second : "lost";
  }(&channel));
  EXPECT_EQ(outcome.wait().value(), "job");
  EXPECT_EQ(channel.size(), 0u);
}

}  // namespace
}  // namespace vl::rt
