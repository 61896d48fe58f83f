#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../sample_interval.h"
#include "db/activity_queries.h"
#include "db/query.h"
#include "db/schema.h"
#include "platform/console.h"
#include "state/current_user.h"
#include "sync/pass.h"
#include "testing/fake_service.h"
#include "testing/temp_dir.h"

namespace {

using namespace vl;

constexpr std::int64_t kRows = 5000;
constexpr std::string_view kEndpoint = "/api/v1/logs/bulk-upload/desktop-activity";
constexpr std::string_view kSession = "5f0c2a9e-3b7d-4e1a-9c8b-2d4f6a8b0c1e";

db::ActivityInterval interval(std::int64_t n) {
  return vl::bench::sample_interval(n, std::string(kSession));
}

db::BrowserEventData visit(std::int64_t n) {
  db::BrowserEventData v;
  v.id = fmt::format("10000000-0000-4000-8000-{:012}", n);
  v.session_id = std::string(kSession);
  v.timestamp = 1'700'000'010 + n * 60;
  v.event_type = "visit";
  v.url = "https://docs.example.test/guide/sync?page=2";
  v.domain = "docs.example.test";
  v.page_title = "Sync guide";
  v.duration = 45;
  v.user_agent = "Browser/1.0";
  v.viewport_width = 1920;
  v.viewport_height = 1080;
  v.scroll_depth = 0.4;
  v.click_count = 3;
  v.created_at = v.timestamp;
  return v;
}

// One pass: read 5,000 intervals and 5,000 visits, build the session's summary and body, post
// it to a server on 127.0.0.1, mark every row in one transaction and store the bound.
void BM_SyncPass(benchmark::State& state) {
  console::Capture quiet;
  testing::TempDir dir;
  auto opened = db::Pool::open({.path = dir / "vantrell.db"});
  if (!opened || !db::run_migrations(**opened)) {
    state.SkipWithError("database failed");
    return;
  }
  db::Pool& pool = **opened;
  state::User user;
  user.user_id = 42;
  user.organisation_id = 7;
  user.email = "bench@example.test";
  *state::CURRENT_USER->lock() = user;
  for (std::int64_t n = 0; n < kRows; ++n)
    if (!db::insert_interval(pool, interval(n)) || !db::insert_browser_event(pool, visit(n))) {
      state.SkipWithError("fill failed");
      return;
    }

  testing::FakeService service;
  service.on("POST", kEndpoint, testing::Reply{.status = 200, .body = "{\"success\":true}"});
  auto client = net::Client::create();
  sync::SyncConfig config;
  config.api_base_url = service.url();
  config.api_endpoint = std::string(kEndpoint);

  for (auto _ : state) {
    state.PauseTiming();
    quiet.clear();
    service.clear_requests();
    bool reset = db::execute(pool, "UPDATE activity_intervals SET synced_to_server = 0").ok() &&
                 db::execute(pool, "UPDATE browser_events SET synced_to_server = 0").ok() &&
                 db::execute(pool, "DELETE FROM sync_metadata").ok();
    state.ResumeTiming();
    auto r = sync::run_sync_pass(pool, config, *client, "bench-token");
    if (!reset || !r || service.requests().size() != 1) {
      state.SkipWithError("pass failed");
      break;
    }
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 2 * kRows),
                                                benchmark::Counter::kIsRate);
  *state::CURRENT_USER->lock() = std::nullopt;
}
BENCHMARK(BM_SyncPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
