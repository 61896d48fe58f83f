#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activity/classify/browser_page.h"
#include "activity/logger/mod.h"
#include "activity/logger/session.h"
#include "db/activity_queries.h"
#include "db/schema.h"
#include "platform/console.h"
#include "platform/desktop/fake/device_use.h"
#include "platform/desktop/fake/idle.h"
#include "platform/desktop/fake/window.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace {

namespace logger = vl::activity::logger;
namespace desktop = vl::platform::desktop;
using Field = vl::activity::window::SharedInputCounters::Field;

// Everything a tick reads, faked, over a migrated database file in a temporary folder.
class TickWorld {
 public:
  explicit TickWorld(bool browser) {
    vl::console::Capture quiet;
    auto pool = vl::db::Pool::open({.path = dir_ / "vantrell.db"});
    if (!pool) std::abort();
    pool_ = std::move(pool).value();
    if (!vl::db::run_migrations(*pool_)) std::abort();
    windows_.set_process(1, browser ? "/opt/google/chrome/chrome" : "/usr/share/code/code");
    windows_.show(10, {browser ? "Pull request #42 - Review" : "tick_bench.cpp - vantrell", 1});
    vl::activity::classify::set_current_browser_url(
        browser ? std::optional<std::string>("https://git.example.test/org/repo/pull/42")
                : std::nullopt);
    if (!logger::start_session(pool_.get(), std::string("42"))) std::abort();
  }
  ~TickWorld() {
    vl::activity::classify::set_current_browser_url(std::nullopt);
    pool_.reset();
  }

  // A minute of input, then the clock at the next tick.
  void next_minute() {
    const auto now = static_cast<std::uint64_t>(clock_.now().seconds);
    for (int n = 0; n < 40; ++n) counters_->try_count(Field::Keystrokes, now + 10);
    for (int n = 0; n < 6; ++n) counters_->try_count(Field::Clicks, now + 20);
    for (int n = 0; n < 90; ++n) counters_->try_count(Field::Moves, now + 50);
    clock_.advance(std::chrono::seconds(60));
  }

  vl::Result<vl::db::ActivityInterval> tick() {
    return logger::log_activity(counters_, vl::state::Selection{7, "Agent"},
                                vl::state::Selection{99, "Store"},
                                std::vector<std::string>{"/media/shot.webp"}, pool_.get());
  }
  vl::db::Pool& pool() { return *pool_; }

 private:
  vl::testing::TempDir dir_;
  vl::platform::FakePaths paths_{dir_ / "bin", dir_ / "share", dir_ / "tmp"};
  vl::platform::FakeEnv env_{{{"HOSTNAME", "bench"}}};
  vl::platform::FakeClock clock_{{1'700'000'000, 0}, 3600};
  desktop::FakeWindowSource windows_;
  desktop::FakeIdleSource idle_{0};
  desktop::FakeDeviceUseSource devices_;
  std::unique_ptr<vl::db::Pool> pool_;
  vl::activity::window::InputCountersPtr counters_ =
      std::make_shared<vl::activity::window::SharedInputCounters>();
};

// log_activity as the activity thread calls it once a minute.
void BM_Tick(benchmark::State& state) {
  TickWorld world(state.range(0) != 0);
  vl::console::Capture quiet;
  for (auto _ : state) {
    state.PauseTiming();
    world.next_minute();
    quiet.clear();
    state.ResumeTiming();
    if (!world.tick()) state.SkipWithError("tick failed");
  }
}
BENCHMARK(BM_Tick)
    ->ArgName("browser")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The interval insert alone, on the same kind of database and interval.
void BM_InsertAlone(benchmark::State& state) {
  TickWorld world(false);
  vl::console::Capture quiet;
  world.next_minute();
  auto made = world.tick();
  if (!made) std::abort();
  vl::db::ActivityInterval interval = *made;
  std::uint64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    interval.id = "insert-" + std::to_string(n++);
    state.ResumeTiming();
    if (!vl::db::insert_interval(world.pool(), interval)) state.SkipWithError("insert failed");
  }
}
BENCHMARK(BM_InsertAlone)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
