#include "time_tracking/totals.h"

#include <algorithm>
#include <limits>
#include <string>

#include "cleanup/services.h"
#include "db/activity_queries.h"
#include "db/totals_queries.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/runtime.h"
#include "state/cells.h"
#include "state/current_user.h"

namespace vl::time_tracking {

namespace {

constexpr std::int64_t kDay = 86'400;
constexpr auto kMaxStored = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::string today() {
  return platform::local_day(static_cast<std::int64_t>(platform::unix_seconds()));
}

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}
std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// A stored count as a counter value (a negative one counts as 0), and back.
std::uint64_t from_stored(std::int64_t value) {
  return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}
std::int64_t to_stored(std::uint64_t value) {
  return static_cast<std::int64_t>(std::min(value, kMaxStored));
}

db::DbError no_database() { return db::DbError::config(std::string(db::NoPool::kMessage)); }

void store_counters(std::uint64_t total, std::uint64_t breaks) {
  state::set_daily_total_seconds(total);
  state::set_daily_break_seconds(breaks);
}

std::uint64_t total_counter() { return state::DAILY_TOTAL_SECONDS->load(); }
std::uint64_t break_counter() { return state::get_daily_break_seconds(); }

struct Written {
  std::string user_id;
  std::string day;
  std::uint64_t total = 0;
  std::uint64_t breaks = 0;
};

// Writes the counters under their own day; nothing when they belong to no day or no user.
Result<std::optional<Written>, db::DbError> write_counters(db::Pool* pool) {
  const std::string day = *state::TRACKED_DAY->lock();
  const std::uint64_t total = total_counter();
  const std::uint64_t breaks = break_counter();
  auto [user_id, org_id] = state::get_user_and_org_ids();
  if (user_id.empty() || day.empty()) return std::optional<Written>{};
  if (!pool) return Err{no_database()};
  auto r =
      db::upsert_daily_totals(*pool, day, user_id, org_id, to_stored(total), to_stored(breaks));
  if (!r) return Err{std::move(r).take_error()};
  return std::optional<Written>{Written{std::move(user_id), day, total, breaks}};
}

}  // namespace

std::pair<std::int64_t, std::int64_t> local_day_bounds(std::int64_t t) {
  const auto& clock = platform::clock();
  // The Unix time whose local time is `local` (offsets taken where that time falls).
  auto unix_of_local = [&](std::int64_t local) {
    std::int64_t u = local - clock.utc_offset_seconds(local);
    return local - clock.utc_offset_seconds(u);
  };
  const std::int64_t local = t + clock.utc_offset_seconds(t);
  std::int64_t midnight = local / kDay * kDay;
  if (local % kDay < 0) midnight -= kDay;
  return {unix_of_local(midnight), unix_of_local(midnight + kDay)};
}

Status<db::DbError> load_time_tracking_data(db::Pool* pool) {
  const std::string day = today();
  const std::string user_id = state::get_user_and_org_ids().first;
  if (user_id.empty()) {
    store_counters(0, 0);
    state::TRACKED_DAY->lock()->clear();
    console::out("⚠️ load_time_tracking_data: no user logged in — counters zeroed");
    return ok_unit;
  }
  if (!pool) return Err{no_database()};
  auto totals = db::get_daily_totals(*pool, day, user_id);
  if (!totals) return Err{std::move(totals).take_error()};
  const std::uint64_t total = from_stored(totals->total_seconds);
  const std::uint64_t breaks = from_stored(totals->break_seconds);
  store_counters(total, breaks);
  *state::TRACKED_DAY->lock() = day;
  console::outf("✅ Loaded daily totals for user {}: {}s total, {}s breaks ({})", user_id, total,
                breaks, day);
  return ok_unit;
}

void check_date_rollover(db::Pool* pool) {
  const std::string day = today();
  auto tracked = state::TRACKED_DAY->lock();
  if (*tracked == day) return;
  const std::string user_id = state::get_user_and_org_ids().first;
  db::DailyTotals totals;
  if (pool) {
    if (auto stored = db::get_daily_totals(*pool, day, user_id)) totals = *stored;
  }
  const std::uint64_t total = from_stored(totals.total_seconds);
  const std::uint64_t breaks = from_stored(totals.break_seconds);
  store_counters(total, breaks);
  *tracked = day;
  console::outf("📅 Date changed to {} — loaded {}s total, {}s breaks for user {}", day, total,
                breaks, user_id);
}

Status<db::DbError> save_daily_totals(db::Pool* pool) {
  auto written = write_counters(pool);
  if (!written) return Err{std::move(written).take_error()};
  if (!*written) {
    console::out("⚠️ save_daily_totals: no user logged in or no day loaded — nothing saved");
    return ok_unit;
  }
  const auto& w = **written;
  console::outf("💾 Saved daily totals for user {}: {}s total, {}s breaks ({})", w.user_id, w.total,
                w.breaks, w.day);
  return ok_unit;
}

void cleanup_save_time_tracking(db::Pool* pool) {
  if (!rt::current()) {
    console::out("⚠️ No async runtime for cleanup save — skipping DB write");
    return;
  }
  if (auto written = write_counters(pool); !written) {
    console::errf("⚠️ Failed to save daily totals during cleanup: {}", written.error());
  }
}

void install_save_time_tracking_exit_step() {
  cleanup::install_exit_step(cleanup::ExitStep::SaveTimeTracking,
                             [] { cleanup_save_time_tracking(); });
}

Status<db::DbError> save_current_session_time(std::uint64_t seconds, std::uint64_t break_seconds,
                                              db::Pool* pool) {
  if (seconds == 0 && break_seconds == 0) return ok_unit;
  console::outf("💾 Saving absolute daily time: {}s total ({}s work + {}s breaks)", seconds,
                minus(seconds, break_seconds), break_seconds);
  {
    // The page's totals belong to the counters' day: a save of the old day's clock that lands
    // just after midnight is still the old day's. Only counters of no day yet take today.
    auto tracked = state::TRACKED_DAY->lock();
    store_counters(seconds, break_seconds);
    if (tracked->empty()) *tracked = today();
  }
  if (auto saved = save_daily_totals(pool); !saved) return saved;
  console::out("✅ Absolute daily time saved successfully");
  return ok_unit;
}

LiveTotal live_today_total(std::uint64_t partial_interval_seconds,
                           std::uint64_t running_break_seconds, db::Pool* pool) {
  check_date_rollover(pool);
  const std::uint64_t p = partial_interval_seconds;
  const std::uint64_t r = running_break_seconds;
  const std::string user_id = state::get_user_and_org_ids().first;
  if (user_id.empty() || !pool) {
    return LiveTotal{add(add(total_counter(), p), r), add(break_counter(), r)};
  }
  const auto [from, to] = local_day_bounds(static_cast<std::int64_t>(platform::unix_seconds()));
  auto work = db::sum_interval_seconds(*pool, user_id, from, to);
  const std::uint64_t w = work ? from_stored(*work) : minus(total_counter(), break_counter());
  auto closed = db::sum_closed_break_seconds(*pool, user_id, from, to);
  const std::uint64_t c = closed ? from_stored(*closed) : break_counter();
  return LiveTotal{add(add(add(w, p), c), r), add(c, r)};
}

std::uint64_t get_today_total_time(db::Pool* pool) {
  check_date_rollover(pool);
  return total_counter();
}

std::uint64_t get_today_break_time(db::Pool* pool) {
  check_date_rollover(pool);
  return break_counter();
}

}  // namespace vl::time_tracking
