#include "tracking/breaks.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/logger/mod.h"
#include "activity/logger/session.h"
#include "db/break_queries.h"
#include "device/identity.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/runtime.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "state/uuid.h"
#include "tracking/break_state.h"
#include "tracking/services.h"
#include "tracking/session_switch.h"

namespace vl::tracking {

namespace {

constexpr std::uint64_t kMaxStored = std::numeric_limits<std::int64_t>::max();

// A break's start and its end are one transition each: the start holds this from its claim
// to its publish, so an end (or a start-up restore) never sees a half-made break.
std::mutex& transition() {
  static std::mutex mu;
  return mu;
}

std::mutex& stop_mu() {
  static std::mutex mu;
  return mu;
}
TrackingStop& installed_stop() {
  static TrackingStop stop;
  return stop;
}
TrackingStop tracking_stop() {
  std::lock_guard lock(stop_mu());
  return installed_stop();
}

std::uint64_t add_saturated(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::int64_t stored(std::uint64_t value) {
  return static_cast<std::int64_t>(std::min(value, kMaxStored));
}

std::string_view prefix(std::string_view text, std::size_t n) {
  return text.substr(0, std::min(n, text.size()));
}

std::string db_error(const db::DbError& e) { return "DB error: " + e.display(); }

std::string current_session_id() { return services().get_current_session_id(); }

std::string break_db_id() { return *BREAK_DB_ID->lock(); }

void publish(std::uint64_t start, std::uint64_t intended, const std::string& type,
             std::optional<std::optional<std::string>> reason, const std::string& id) {
  BREAK_STARTED_AT.store(start);
  BREAK_INTENDED_SECONDS.store(intended);
  *CURRENT_BREAK_TYPE->lock() = type;
  if (reason) *CURRENT_BREAK_REASON->lock() = *reason;
  *BREAK_DB_ID->lock() = id;
}

// The break list of a session with `break_id` appended; text that is not a list of texts
// counts as an empty list.
std::string append_break(const std::optional<std::string>& list, const std::string& break_id) {
  std::vector<std::string> ids;
  if (list) {
    auto parsed = json::parse(*list);
    if (parsed && parsed->is_array()) {
      for (const auto& item : parsed->as_array()) {
        if (item.type() != json::Value::Type::String) {
          ids.clear();
          break;
        }
        ids.push_back(item.as_string());
      }
    }
  }
  ids.push_back(break_id);
  return json::write_json(ids);
}

// The session row of a break taken while no logger session ran.
void create_break_only_session(db::Pool& pool, const std::string& session_id,
                               const std::string& user_id, const std::string& org_id,
                               std::uint64_t now) {
  console::outf("☕ NATIVE: No active session — creating break-only session: {}",
                prefix(session_id, 20));
  db::BreakOnlySession row;
  row.session_id = session_id;
  row.user_id = user_id;
  row.org_id = org_id;
  row.device_id = device::get_or_create_file_device_id();
  row.device_name = device::get_host_name().value_or(row.device_id);
  row.now = stored(now);
  if (auto r = db::insert_break_only_session(pool, row); !r) {
    console::errf("⚠️ NATIVE: Failed to insert break-only session: {}", r.error());
    return;
  }
  console::outf("📝 DB: Break-only session created — id={} device={}", session_id, row.device_name);
}

// Closes a row left open by an earlier break the way the start-up check would: at its
// intended end, or now when that has not come yet.
Status<db::DbError> close_stale_break(db::Pool& pool, const db::OpenBreak& open,
                                      std::uint64_t now) {
  const std::int64_t intended = std::max<std::int64_t>(open.intended_duration_seconds, 0);
  const std::int64_t elapsed = std::max<std::int64_t>(stored(now) - open.start_time, 0);
  const std::int64_t duration = std::min(elapsed, intended);
  return db::update_break_end(pool, open.id, open.start_time + duration, duration, true);
}

Result<std::string> store_break_row(db::Pool& pool, const BreakRequest& request,
                                    const std::string& session_id, const std::string& user_id,
                                    const std::string& org_id, std::uint64_t now) {
  auto open = db::get_open_break(pool, user_id);
  if (!open) return Err{db_error(open.error())};
  if (*open) {
    console::errf(
        "⚠️ DB: Open break already exists for user {} (id={}) — closing it before the new "
        "break",
        user_id, (*open)->id);
    if (auto closed = close_stale_break(pool, **open, now); !closed) {
      return Err{db_error(closed.error())};
    }
  }
  db::NewBreak row;
  row.id = state::new_uuid_v4();
  row.session_id = session_id;
  row.user_id = user_id;
  row.org_id = org_id;
  row.break_type = request.break_type;
  row.reason = request.reason;
  row.project_id = request.project_id;
  row.project_name = request.project_name;
  row.task_id = request.task_id;
  row.task_name = request.task_name;
  row.start_time = stored(now);
  row.intended_duration_seconds = stored(request.intended_seconds);
  if (auto r = db::insert_break(pool, row); !r) return Err{db_error(r.error())};
  console::outf("📝 DB: Break started — id={} type={} intended={}s", row.id, row.break_type,
                request.intended_seconds);
  return row.id;
}

// The break's own session is finished with it when it was made for the break alone.
void finish_break_only_session(db::Pool& pool, const std::string& break_id, std::uint64_t break_end,
                               std::uint64_t duration) {
  const std::string logger_session = current_session_id();
  auto session = db::get_break_session_id(pool, break_id);
  const std::string session_id = session && *session ? **session : std::string();
  if (session_id.empty() || session_id == logger_session) return;
  auto list = db::get_session_break_list(pool, session_id);
  if (!list) {
    console::errf("⚠️ NATIVE: Failed to update break-only session: {}", list.error());
    return;
  }
  const std::string text = append_break(*list, break_id);
  auto r =
      db::finish_break_only_session(pool, session_id, stored(break_end), stored(duration), text);
  if (!r) {
    console::errf("⚠️ NATIVE: Failed to update break-only session: {}", r.error());
    return;
  }
  console::outf("📝 DB: Break-only session updated — id={} break_id={} duration={}s", session_id,
                break_id, duration);
}

}  // namespace

Result<BreakStarted> start_break_tracking(const BreakRequest& request, db::Pool* pool) {
  console::outf("☕ NATIVE: Starting break - type: {}, intended: {}s", request.break_type,
                request.intended_seconds);
  std::unique_lock lock(transition());
  bool idle = false;
  if (!state::BREAK_ACTIVE.compare_exchange_strong(idle, true)) {
    return Err{std::string("Break already active")};
  }
  auto fail = [](std::string text) -> Result<BreakStarted> {
    state::BREAK_ACTIVE.store(false);
    console::out("⚠️ NATIVE: Break start failed — releasing BREAK_ACTIVE lock");
    return Err{std::move(text)};
  };
  // Without the database no break can be stored; tracking is left as it is.
  if (!pool) return fail(fmt::format("DB error: {}", db::NoPool::kMessage));

  if (std::optional<EndedSession> ended = claim_session_end()) {
    console::out("☕ NATIVE: Flushing active tracking session before break starts");
    // Under the logger-session lock, so that a start-up still running opens no logger
    // session after this end; the browser poller's last visit goes in before it.
    auto logger = lock_logger_session();
    services().force_flush();
    stop_browser_pollers(ended->number(),
                         std::chrono::steady_clock::now() + state::periods().thread_join_budget);
    services().end_session_safely();
    ended->logger_session_ended(logger);
    ended->request_stop();
    console::out("☕ NATIVE: Tracking stopped cleanly — break start timestamp follows");
  }
  auto clock = activity::logger::unix_now();
  if (!clock) return fail(clock.error());
  const std::uint64_t now = *clock;
  auto [user_id, org_id] = state::get_user_and_org_ids();

  std::string session_id = current_session_id();
  if (session_id.empty()) {
    session_id = activity::logger::generate_session_id();
    create_break_only_session(*pool, session_id, user_id, org_id, now);
  }
  auto id = store_break_row(*pool, request, session_id, user_id, org_id, now);
  if (!id) return fail(id.error());

  publish(now, request.intended_seconds, request.break_type, request.reason, *id);
  pause_for_break();
  lock.unlock();

  spawn_break_watchdog(now, request.intended_seconds, *id, pool);
  console::outf("✅ NATIVE: Break started — db_id={}", *id);
  BreakStarted answer;
  answer.break_id = *id;
  answer.break_type = request.break_type;
  answer.start_time = now;
  answer.intended_duration_seconds = request.intended_seconds;
  answer.reason = request.reason;
  return answer;
}

Result<std::variant<NoBreak, RunningBreak>> get_break_status() {
  if (!state::BREAK_ACTIVE.load()) return std::variant<NoBreak, RunningBreak>{NoBreak{}};
  auto clock = activity::logger::unix_now();
  if (!clock) return Err{clock.error()};
  RunningBreak status;
  status.start_time = BREAK_STARTED_AT.load();
  status.intended_duration_seconds = BREAK_INTENDED_SECONDS.load();
  status.elapsed_seconds = *clock > status.start_time ? *clock - status.start_time : 0;
  status.remaining_seconds = status.intended_duration_seconds > status.elapsed_seconds
                                 ? status.intended_duration_seconds - status.elapsed_seconds
                                 : 0;
  status.break_type = *CURRENT_BREAK_TYPE->lock();
  return std::variant<NoBreak, RunningBreak>{std::move(status)};
}

Result<BreakEnded> end_break(std::uint64_t end_time, bool was_auto_ended, db::Pool* pool) {
  std::unique_lock lock(transition());
  bool running = true;
  if (!state::BREAK_ACTIVE.compare_exchange_strong(running, false)) {
    return Err{std::string("No break currently active")};
  }
  const std::uint64_t start = BREAK_STARTED_AT.load();
  const std::uint64_t intended = BREAK_INTENDED_SECONDS.load();
  const std::uint64_t elapsed = end_time > start ? end_time - start : 0;
  const std::uint64_t duration = std::min(elapsed, intended);
  const std::uint64_t break_end = start + duration;

  std::string type;
  std::optional<std::string> reason;
  std::string id;
  {
    auto type_cell = CURRENT_BREAK_TYPE->lock();
    auto reason_cell = CURRENT_BREAK_REASON->lock();
    auto id_cell = BREAK_DB_ID->lock();
    type = *type_cell;
    reason = *reason_cell;
    id = *id_cell;
  }

  if (id.empty()) {
    console::err("⚠️ NATIVE: No break_db_id found — break end not persisted");
  } else if (!pool) {
    console::errf("⚠️ NATIVE: Failed to persist break end to DB: {}", db::NoPool::kMessage);
  } else {
    auto closed =
        db::update_break_end(*pool, id, stored(break_end), stored(duration), was_auto_ended);
    if (!closed)
      console::errf("⚠️ NATIVE: Failed to persist break end to DB: {}", closed.error());
    finish_break_only_session(*pool, id, break_end, duration);
  }

  BREAK_STARTED_AT.store(0);
  BREAK_INTENDED_SECONDS.store(0);
  CURRENT_BREAK_TYPE->lock()->clear();
  CURRENT_BREAK_REASON->lock()->reset();
  BREAK_DB_ID->lock()->clear();
  activity::logger::LAST_LOG_TIMESTAMP.store(break_end);

  if (was_auto_ended) {
    // With a stop installed the watchdog stops a tracking session started during the break
    // the normal way; otherwise only the flag is cleared.
    if (!tracking_stop()) state::TRACKING_ACTIVE.store(false);
    report_tracking_state();
    console::outf("⏰ NATIVE: Break auto-ended by watchdog — duration={}s (capped at intended {}s)",
                  duration, intended);
  } else {
    resume_after_break();
    console::outf("✅ NATIVE: Break ended manually — {}s", duration);
  }
  BreakEnded answer;
  answer.break_type = std::move(type);
  answer.duration = duration;
  answer.start_time = start;
  answer.end_time = break_end;
  answer.was_auto_ended = was_auto_ended;
  answer.reason = std::move(reason);
  return answer;
}

Result<BreakEnded> end_break_tracking(db::Pool* pool) {
  console::out("⏹️ NATIVE: Ending break (manual)");
  auto clock = activity::logger::unix_now();
  if (!clock) return Err{clock.error()};
  return end_break(*clock, false, pool);
}

Result<StartupBreak> check_break_on_startup(db::Pool* pool) {
  const std::string user_id = state::get_user_and_org_ids().first;
  if (user_id.empty()) return StartupBreak{NoOpenBreak{}};
  if (!pool) {
    console::out("⚠️ NATIVE: check_break_on_startup called before DB ready — skipping");
    return StartupBreak{NoOpenBreak{}};
  }
  auto clock = activity::logger::unix_now();
  if (!clock) return Err{clock.error()};
  const std::int64_t now = stored(*clock);
  auto open = db::get_open_break(*pool, user_id);
  if (!open) return Err{db_error(open.error())};
  if (!*open) return StartupBreak{NoOpenBreak{}};
  const db::OpenBreak& row = **open;
  const std::int64_t start = std::max<std::int64_t>(row.start_time, 0);
  const std::int64_t intended = std::max<std::int64_t>(row.intended_duration_seconds, 0);
  const std::int64_t elapsed = now > start ? now - start : 0;

  if (intended <= elapsed) {
    auto closed = db::update_break_end(*pool, row.id, start + intended, intended, true);
    if (!closed) return Err{db_error(closed.error())};
    console::outf("⏰ DB: Orphaned break auto-closed — id={} type={}", row.id, row.break_type);
    console::outf("⏰ NATIVE: Break expired while app was closed — type={} duration={}s",
                  row.break_type, intended);
    ExpiredBreak expired;
    expired.break_type = row.break_type;
    expired.duration_seconds = intended;
    return StartupBreak{std::move(expired)};
  }

  const std::int64_t remaining = intended - elapsed;
  console::outf("☕ NATIVE: Active break restored — type={} remaining={}s", row.break_type,
                remaining);
  {
    std::lock_guard lock(transition());
    state::BREAK_ACTIVE.store(true);
    publish(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(intended), row.break_type,
            std::nullopt, row.id);
    pause_for_break();
  }
  spawn_break_watchdog(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(intended),
                       row.id, pool);
  RestoredBreak restored;
  restored.break_id = row.id;
  restored.break_type = row.break_type;
  restored.intended_duration_seconds = intended;
  restored.elapsed_seconds = elapsed;
  restored.remaining_seconds = remaining;
  restored.start_time = start;
  restored.project_id = row.project_id;
  restored.project_name = row.project_name;
  restored.task_id = row.task_id;
  restored.task_name = row.task_name;
  return StartupBreak{std::move(restored)};
}

void spawn_break_watchdog(std::uint64_t start_time, std::uint64_t intended_seconds,
                          std::string break_id, db::Pool* pool) {
  rt::spawn(rt::shell(),
            run_break_watchdog(std::move(break_id), start_time, intended_seconds, pool));
}

rt::Task<void> run_break_watchdog(std::string break_id, std::uint64_t start_time,
                                  std::uint64_t intended_seconds, db::Pool* pool) {
  const std::uint64_t deadline = add_saturated(start_time, intended_seconds);
  const std::uint64_t now = platform::unix_seconds();
  if (deadline > now) {
    // Whole break seconds, capped so that the wait itself cannot overflow, slept in turns: the
    // monotonic clock stops while the machine sleeps, so after each turn the wall clock says
    // whether the end has passed meanwhile.
    const auto seconds = std::min<std::uint64_t>(deadline - now, 100ull * 365 * 86'400);
    auto left = state::periods().break_second * static_cast<std::int64_t>(seconds);
    while (left > left.zero() && platform::unix_seconds() < deadline) {
      const auto turn = std::min<decltype(left)>(left, state::periods().break_watchdog_turn);
      co_await rt::sleep(turn);
      left -= turn;
      if (!state::BREAK_ACTIVE.load() || BREAK_STARTED_AT.load() != start_time) break;
    }
  }
  if (!state::BREAK_ACTIVE.load() || BREAK_STARTED_AT.load() != start_time) co_return;
  const std::string current = break_db_id();
  if (current != break_id) {
    console::outf("⏰ NATIVE: Break watchdog for {} is stale (current break is {}) — skipping",
                  prefix(break_id, 8), prefix(current, 8));
    co_return;
  }
  console::outf(
      "⏰ NATIVE: Break watchdog firing — auto-ending break {} started at {} (intended {}s)",
      prefix(break_id, 8), start_time, intended_seconds);
  auto end = rt::spawn_blocking([deadline, pool] { return end_break(deadline, true, pool); });
  auto ended = co_await end.join();
  if (!ended) {
    console::errf("⚠️ NATIVE: Break watchdog auto-end failed — {}", ended.error());
    co_return;
  }
  if (!*ended) {
    console::errf("⚠️ NATIVE: Break watchdog auto-end failed — {}", ended->error());
    co_return;
  }
  if (state::TRACKING_ACTIVE.load()) {
    if (auto stop = tracking_stop()) co_await stop();
  }
}

void install_watchdog_tracking_stop(TrackingStop stop) {
  std::lock_guard lock(stop_mu());
  installed_stop() = std::move(stop);
}

}  // namespace vl::tracking
