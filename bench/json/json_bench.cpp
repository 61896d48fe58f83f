// Throughput of the JSON text form on 10,000 records the size of an activity interval,
// against simdjson's DOM parse of the same bytes.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/activity_interval.h"
#include "json/record.h"

namespace bench {

using namespace vl;

// The system's own activity interval record.
using Interval = db::ActivityInterval;

std::vector<Interval> make_intervals(std::size_t n) {
  std::vector<Interval> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    Interval& r = out[i];
    r.id = fmt::format("5f0c6b1e-8a3d-4c2b-9e71-{:012x}", i);
    r.session_id = "a1b2c3d4-e5f6-4789-abcd-0123456789ab";
    r.user_id = "1042";
    r.device_id = "device-7f3e9a";
    r.timestamp = 1765700000 + i * 60;
    r.local_timestamp = "2025-12-14T09:13:20+01:00";
    r.utc_timestamp = "2025-12-14T08:13:20+00:00";
    r.timezone = "Europe/Berlin";
    r.application_name = "firefox";
    r.window_title = "Quarterly report \"draft\" \xE2\x80\x94 Mozilla Firefox";
    if (i % 2 == 0) {
      r.page_title = "Quarterly report";
      r.url = "https://docs.example.com/d/1Xy7/edit?tab=t.0";
      r.domain = "docs.example.com";
      r.url_path = "/d/1Xy7/edit";
    }
    r.activity_type = "productive";
    r.category = "Documents";
    r.interval_duration = 60;
    r.active_duration = 48 + i % 12;
    r.idle_duration = 12 - i % 12;
    r.keystrokes = static_cast<std::uint32_t>(100 + i % 300);
    r.mouse_clicks = static_cast<std::uint32_t>(i % 40);
    r.mouse_moves = static_cast<std::uint32_t>(900 + i % 1000);
    r.window_switches = static_cast<std::uint32_t>(i % 5);
    r.focus_score = 0.8125 + static_cast<double>(i % 7) / 100;
    r.productivity_score = 73.4;
    r.distraction_level = 0.15;
    r.project_id = 17;
    r.project_name = "Website relaunch";
    r.task_id = 230 + i % 3;
    r.task_name = "Copy review";
    if (i % 10 == 0) r.screenshot_path = "/home/u/.local/share/media/1042/2025-12-14/shot.webp";
    if (i % 50 == 0) r.unusual_patterns = {"rapid_clicking"};
    r.tags = {"docs", "review"};
    r.sync_attempts = static_cast<std::uint32_t>(i % 2);
    r.created_at = r.timestamp;
    r.updated_at = r.timestamp + 1;
  }
  return out;
}

const std::vector<Interval>& intervals() {
  static const auto v = make_intervals(10000);
  return v;
}

// The records as one JSON array, and each as a text of its own.
const std::string& text() {
  static const std::string t = json::write_json(intervals());
  return t;
}

const std::vector<std::string>& texts() {
  static const auto v = [] {
    std::vector<std::string> out;
    for (const auto& r : intervals()) out.push_back(json::write_json(r));
    return out;
  }();
  return v;
}

std::int64_t total_size(const std::vector<std::string>& v) {
  std::int64_t n = 0;
  for (const auto& t : v) n += static_cast<std::int64_t>(t.size());
  return n;
}

// Records are written one at a time (a stored column, an event, a command answer).
void BM_WriteRecords(benchmark::State& state) {
  std::string out;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& r : intervals()) {
      out.clear();
      json::append_json(out, r);
      bytes += static_cast<std::int64_t>(out.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

// ... or as one list (an upload body).
void BM_WriteRecordList(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    json::append_json(out, intervals());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_WriteRecordList)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& t : texts()) {
      auto r = json::read_json_text<Interval>(t);
      if (!r) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetBytesProcessed(state.iterations() * total_size(texts()));
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

void BM_ReadRecordList(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto r = json::read_json_text<std::vector<Interval>>(t);
    if (!r || r->size() != 10000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ReadRecordList)->Unit(benchmark::kMillisecond);

void BM_ParseGenericValue(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto v = json::parse(t);
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ParseGenericValue)->Unit(benchmark::kMillisecond);

// The floor: simdjson's DOM parse of the same bytes, record by record and as one list.
void BM_SimdjsonDomRecords(benchmark::State& state) {
  std::vector<simdjson::padded_string> padded;
  for (const auto& t : texts()) padded.emplace_back(t);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const auto& p : padded) {
      auto doc = parser.parse(p);
      if (doc.error()) state.SkipWithError("simdjson failed");
      benchmark::DoNotOptimize(doc);
    }
  }
  state.SetBytesProcessed(state.iterations() * total_size(texts()));
}
BENCHMARK(BM_SimdjsonDomRecords)->Unit(benchmark::kMillisecond);

void BM_SimdjsonDomList(benchmark::State& state) {
  simdjson::padded_string padded(text());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto doc = parser.parse(padded);
    if (doc.error()) state.SkipWithError("simdjson failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * padded.size()));
}
BENCHMARK(BM_SimdjsonDomList)->Unit(benchmark::kMillisecond);

}  // namespace bench
