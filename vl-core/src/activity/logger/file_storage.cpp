#include "activity/logger/file_storage.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "db/error.h"
#include "db/query.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace vl::activity::logger {

namespace {

constexpr int kSaveTries = 2;
constexpr std::chrono::milliseconds kRetryPause{100};

std::string no_pool() { return std::string(db::NoPool::kMessage); }

// Runs one query on the pool; a failure gives the database error's display text, a missing
// pool its own.
template <typename Run>
Status<> run_on(db::Pool* pool, Run run) {
  if (!pool) return Err{no_pool()};
  auto r = run(*pool);
  if (!r) return Err{r.error().display()};
  return ok_unit;
}

}  // namespace

Status<> save_interval(db::Pool* pool, const db::ActivityInterval& interval) {
  for (int attempt = 1; attempt <= kSaveTries; ++attempt) {
    std::string failure;
    if (pool) {
      auto r = db::insert_interval(*pool, interval);
      if (r) return ok_unit;
      failure = r.error().display();
    } else {
      failure = no_pool();
    }
    console::errf("⚠️ save_interval: attempt {}/{} failed — {}", attempt, kSaveTries,
                  failure);
    if (attempt < kSaveTries) std::this_thread::sleep_for(kRetryPause);
  }

  console::errf("⚠️ save_interval: queueing interval {} for background recovery",
                std::string_view(interval.id).substr(0, 8));
  const std::int64_t now = std::max<std::int64_t>(platform::clock().now().seconds, 0);
  const std::string text = db::serialize_activity_interval(interval);
  if (!pool) return Err{fmt::format("failed to enqueue interval: {}", no_pool())};
  auto parked = db::insert_failed_interval(*pool, interval.id, text, now);
  if (!parked) return Err{fmt::format("failed to enqueue interval: {}", parked.error().display())};
  return ok_unit;
}

Status<> store_browser_event(db::Pool* pool, const db::BrowserEventData& event) {
  return run_on(pool, [&](db::Pool& p) { return db::insert_browser_event(p, event); });
}

Status<> store_session_summary(db::Pool* pool, const db::SessionSummary& summary) {
  return run_on(pool, [&](db::Pool& p) { return db::upsert_session_summary(p, summary); });
}

Result<std::vector<EndedVisit>> fetch_visit_durations(db::Pool* pool, std::string_view session_id,
                                                      std::uint64_t until) {
  if (!pool) return Err{no_pool()};
  std::vector<EndedVisit> out;
  auto r = db::for_each_row(
      *pool,
      "SELECT id, timestamp, duration, created_at FROM browser_events\n"
      "WHERE event_type = 'visit_ended' AND session_id = ? AND reconciled = 0 AND timestamp <= ?",
      [&](const db::Statement& row) -> Status<db::SqlError> {
        auto id = row.get_text("id");
        if (!id) return Err{std::move(id).take_error()};
        auto at = row.get_int64("timestamp");
        if (!at) return Err{std::move(at).take_error()};
        auto duration = row.get_int64("duration");
        if (!duration) return Err{std::move(duration).take_error()};
        auto created = row.get_int64("created_at");
        if (!created) return Err{std::move(created).take_error()};
        out.push_back({std::move(*id), *at, *duration, *created});
        return ok_unit;
      },
      session_id, static_cast<std::int64_t>(until));
  if (!r) return Err{r.error().message};
  return out;
}

Status<> store_visit_rescale(db::Pool* pool, const std::vector<db::VisitDuration>& visits,
                             double factor) {
  if (!pool) return Err{no_pool()};
  auto r = db::rescale_browser_event_durations(*pool, visits, factor);
  if (!r) return Err{r.error().message};
  return ok_unit;
}

}  // namespace vl::activity::logger
