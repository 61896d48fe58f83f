#include "interval_recovery/recovery.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "db/activity_interval.h"
#include "db/activity_queries.h"
#include "db/database.h"
#include "db/failed_interval_queries.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/runtime.h"
#include "rt/timer.h"
#include "state/periods.h"

namespace vl::interval_recovery {

namespace {

std::string_view id8(std::string_view id) {
  return id.substr(0, std::min<std::size_t>(8, id.size()));
}

std::int64_t whole_seconds(std::chrono::milliseconds delay) {
  return std::chrono::duration_cast<std::chrono::seconds>(delay).count();
}

// Saturating a + b for the retry time of a row.
std::int64_t add_saturated(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

void retry_one(db::Pool& pool, const db::FailedInterval& row, std::int64_t now) {
  const std::string_view id = id8(row.id);
  auto interval = db::parse_activity_interval(row.interval_json);
  if (!interval) {
    console::errf("⚠️ interval_recovery: corrupt JSON for id {} — {} — discarding", id,
                  interval.error().text());
    (void)db::delete_failed_interval(pool, row.id);
    return;
  }
  if (auto stored = db::insert_interval(pool, *interval); !stored) {
    const auto delay = retry_delay(row.attempt_count);
    console::errf("⚠️ interval_recovery: attempt {} failed for {} — {}; next retry in {}s",
                  row.attempt_count, id, stored.error(), whole_seconds(delay));
    (void)db::reschedule_failed_interval(pool, row.id, add_saturated(now, whole_seconds(delay)));
    return;
  }
  console::outf("✅ interval_recovery: recovered interval {} (attempt {})", id, row.attempt_count);
  (void)db::delete_failed_interval(pool, row.id);
}

}  // namespace

std::chrono::milliseconds retry_delay(std::int64_t attempt_count) {
  const auto& p = state::periods();
  // A row that never failed a retry waits one turn.
  if (attempt_count <= 0 || p.recovery_backoff.empty()) return p.recovery_turn;
  const auto index =
      std::min<std::int64_t>(attempt_count, static_cast<std::int64_t>(p.recovery_backoff.size()));
  return p.recovery_backoff[static_cast<std::size_t>(index - 1)];
}

std::size_t recover_due_intervals(db::Pool& pool, std::int64_t now) {
  auto due = db::get_due_failed_intervals(pool, now, kBatchSize);
  if (!due) {
    console::errf("⚠️ interval_recovery: failed to fetch queue — {}", due.error());
    return 0;
  }
  if (due->empty()) return 0;
  console::outf("🔄 interval_recovery: {} interval(s) due for retry", due->size());
  for (const auto& row : *due) retry_one(pool, row, now);
  return due->size();
}

rt::Task<void> run_interval_recovery(db::Pool* pool) {
  console::out("🔄 interval_recovery: background task started");
  for (;;) {
    co_await rt::sleep(state::periods().recovery_turn);
    db::Pool* target = pool ? pool : db::try_db_pool();
    if (!target) {
      console::errf("⚠️ interval_recovery: failed to fetch queue — {}", db::NoPool::kMessage);
      continue;
    }
    const auto now = static_cast<std::int64_t>(platform::unix_seconds());
    // The statements block, so the turn runs on the blocking pool.
    auto turn = rt::spawn_blocking([target, now] { return recover_due_intervals(*target, now); });
    (void)co_await turn.join();
  }
}

void spawn_interval_recovery() {
  rt::Runtime* runtime = rt::current();
  rt::spawn(runtime ? *runtime : rt::shell(), run_interval_recovery());
}

}  // namespace vl::interval_recovery
