#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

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

ActivityInterval interval(std::int64_t n) {
  ActivityInterval i;
  i.id = fmt::format("00000000-0000-4000-8000-{:012}", n);
  i.session_id = "1700000000_0001_bench";
  i.user_id = "42";
  i.device_id = "device-1";
  i.timestamp = 1'700'000'000 + static_cast<std::uint64_t>(n) * 60;
  i.local_timestamp = "2023-11-14T22:13:20.123+01:00";
  i.utc_timestamp = "2023-11-14T21:13:20.123+00:00";
  i.timezone = "Europe/Berlin";
  i.application_name = "code";
  i.window_title = "store_bench.cpp - vantrell - Visual Editor";
  i.page_title = "Pull request #42";
  i.url = "https://git.example.test/org/repo/pull/42";
  i.domain = "git.example.test";
  i.url_path = "/org/repo/pull/42";
  i.activity_type = "work";
  i.category = "productive";
  i.interval_duration = 60;
  i.active_duration = 55;
  i.idle_duration = 5;
  i.keystrokes = 412;
  i.mouse_clicks = 37;
  i.mouse_moves = 1804;
  i.window_switches = 3;
  i.focus_score = 0.82;
  i.productivity_score = 0.9;
  i.distraction_level = 0.05;
  i.project_id = 7;
  i.project_name = "Agent";
  i.task_id = 99;
  i.task_name = "Store";
  i.unusual_patterns = {"burst_typing"};
  i.tags = {"deep-work", "review"};
  i.created_at = i.timestamp;
  i.updated_at = i.timestamp;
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
