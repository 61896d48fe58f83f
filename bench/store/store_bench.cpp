#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "../sample_interval.h"
#include "db/activity_queries.h"
#include "db/schema.h"
#include "db/sync_queries.h"
#include "platform/console.h"

namespace {

using namespace vl::db;

// A migrated database in a fresh temporary folder, removed afterwards.
class BenchDb {
 public:
  BenchDb() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vl-store-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    vl::console::Capture quiet;
    auto pool = Pool::open({.path = dir_ / "vantrell.db"});
    if (!pool) std::abort();
    pool_ = std::move(pool).value();
    if (!run_migrations(*pool_)) std::abort();
  }
  ~BenchDb() {
    pool_.reset();
    std::filesystem::remove_all(dir_);
  }
  Pool& pool() { return *pool_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Pool> pool_;
};

// The shared sample, stamped with its owner and task as the store writes them.
ActivityInterval interval(std::int64_t n) {
  ActivityInterval i = vl::bench::sample_interval(n, "1700000000_0001_bench");
  i.user_id = "42";
  i.task_id = 99;
  i.task_name = "Store";
  i.tags.push_back("review");
  return i;
}

// One interval at a time, as the tick stores them.
void BM_InsertInterval(benchmark::State& state) {
  BenchDb db;
  std::int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ActivityInterval i = interval(n++);
    state.ResumeTiming();
    if (!insert_interval(db.pool(), i)) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InsertInterval)->Unit(benchmark::kMicrosecond);

// The sync pass: 5,000 unsynced rows read, converted and turned into upload form.
void BM_UnsyncedIntervalsToUpload(benchmark::State& state) {
  constexpr std::int64_t kRows = 5000;
  BenchDb db;
  for (std::int64_t n = 0; n < kRows; ++n)
    if (!insert_interval(db.pool(), interval(n))) state.SkipWithError("fill failed");
  for (auto _ : state) {
    auto rows = get_unsynced_intervals(db.pool(), "42", 0, kRows);
    if (!rows || rows->size() != kRows) {
      state.SkipWithError("read failed");
      break;
    }
    std::vector<ActivityIntervalData> upload;
    upload.reserve(rows->size());
    for (ActivityInterval& i : *rows) upload.push_back(interval_to_upload(std::move(i)));
    benchmark::DoNotOptimize(upload.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kRows),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnsyncedIntervalsToUpload)->Unit(benchmark::kMillisecond);

}  // namespace
