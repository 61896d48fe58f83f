#include "sync/pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/sync_queries.h"
#include "device/folders.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/rw_lock.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "sync/payload.h"
#include "sync/summary.h"

namespace vl::sync {

namespace {

using TimeBound = std::int64_t;
constexpr TimeBound kNoCeiling = std::numeric_limits<TimeBound>::max();

TimeBound just_below(TimeBound t) { return t == std::numeric_limits<TimeBound>::min() ? t : t - 1; }

struct SessionRows {
  std::vector<db::ActivityIntervalData> intervals;
  std::vector<db::BrowserEventData> browser_events;
  std::vector<db::BreakData> breaks;

  // The newest interval or visit time; breaks carry no place in the bound.
  std::optional<TimeBound> newest() const {
    std::optional<TimeBound> t;
    for (const auto& i : intervals) t = std::max(t.value_or(i.timestamp), i.timestamp);
    for (const auto& v : browser_events) t = std::max(t.value_or(v.timestamp), v.timestamp);
    return t;
  }
  std::optional<TimeBound> oldest() const {
    std::optional<TimeBound> t;
    for (const auto& i : intervals) t = std::min(t.value_or(i.timestamp), i.timestamp);
    for (const auto& v : browser_events) t = std::min(t.value_or(v.timestamp), v.timestamp);
    return t;
  }
};

// Where reading one kind of row starts: after the stored bound, or just before the oldest
// unsent row of a session that lies at or below it (a row stored late with an old time, or
// one whose session failed while the bound moved on for another reason).
TimeBound read_start(db::Pool& pool, db::UploadedRows rows, const std::string& user_id,
                     TimeBound bound) {
  auto oldest = db::get_oldest_unsynced_time(pool, rows, user_id, bound);
  if (oldest && *oldest) return std::min(bound, just_below(**oldest));
  return bound;
}

std::string upload_failure(std::string_view short_id, const net::Response& response) {
  std::string detail =
      response.body.empty()
          ? fmt::format("HTTP {} - No error details", net::status_text(response.status))
          : fmt::format("HTTP {} - {}", net::status_text(response.status),
                        net::body_text(response));
  return fmt::format("Upload failed for session {}: {}", short_id, detail);
}

// Sends one session's body; the failure text when the server did not accept it.
Status<> send_session(const net::Client& client, const std::string& url, std::string_view token,
                      const std::string& session_id, const SyncPayload& payload) {
  std::string authorization = fmt::format("Bearer {}", token);
  if (auto valid = net::check_header_value(authorization); !valid)
    return Err{fmt::format("Invalid authorization header: {}", valid.error())};

  std::string body = serialize_sync_payload(payload);
  console::outf("🔤 Session {} payload size: {:.2f}KB", session_id.substr(0, 8),
                static_cast<double>(body.size()) / 1024.0);
  if (body.size() > kLargePayloadBytes)
    console::outf("⚠️ Large payload warning: {:.2f}MB",
                  static_cast<double>(body.size()) / (1024.0 * 1024.0));

  net::Request request;
  request.method = net::Method::Post;
  request.url = url;
  request.headers = {{"Authorization", std::move(authorization)},
                     {"Content-Type", "application/json"},
                     {"User-Agent", std::string(kUserAgent)}};
  request.body = net::json_body(std::move(body));
  request.timeout = kUploadTimeout;
  auto response = client.send(request);
  if (!response) return Err{fmt::format("HTTP request failed: {}", response.error().message)};
  if (response->status < 200 || response->status > 299)
    return Err{upload_failure(short_session_id(session_id), *response)};
  return ok_unit;
}

std::int64_t unix_now() { return static_cast<std::int64_t>(platform::unix_seconds()); }

}  // namespace

Status<> run_sync_pass(db::Pool& pool, const SyncConfig& config, const net::Client& client,
                       std::string_view token) {
  console::out("🔤 [PRODUCTION] Starting sync with DB source...");

  const std::string user_id = [] {
    auto user = state::get_current_user();
    return user && *user ? fmt::format("{}", (*user)->user_id) : std::string();
  }();
  if (user_id.empty()) {
    console::out("⚠️ No user logged in — skipping sync");
    return ok_unit;
  }

  const TimeBound bound = db::get_last_sync_timestamp(pool, user_id).value_or({}).value_or(0);
  console::outf("🔤 Last sync timestamp for user {}: {}", user_id, bound);

  // No row the server has not accepted may end up at or below the bound this pass stores.
  TimeBound ceiling = kNoCeiling;

  const TimeBound intervals_after = read_start(pool, db::UploadedRows::Intervals, user_id, bound);
  const TimeBound visits_after = read_start(pool, db::UploadedRows::BrowserEvents, user_id, bound);
  if (intervals_after < bound || visits_after < bound)
    console::outf("🔤 Unsent rows at or before the last sync timestamp: reading from {}",
                  std::min(intervals_after, visits_after));

  std::vector<db::ActivityIntervalData> intervals;
  if (auto rows = db::get_unsynced_intervals(pool, user_id, intervals_after, kPassRowLimit)) {
    intervals.reserve(rows->size());
    for (db::ActivityInterval& row : *rows)
      intervals.push_back(db::interval_to_upload(std::move(row)));
    if (static_cast<std::int64_t>(intervals.size()) >= kPassRowLimit)
      ceiling = std::min(ceiling, just_below(intervals.back().timestamp));
  } else {
    ceiling = std::min(ceiling, intervals_after);
  }
  std::vector<db::BrowserEventData> visits;
  if (auto rows = db::get_unsynced_browser_events(pool, user_id, visits_after, kPassRowLimit)) {
    visits = std::move(rows).value();
    if (static_cast<std::int64_t>(visits.size()) >= kPassRowLimit)
      ceiling = std::min(ceiling, just_below(visits.back().timestamp));
  } else {
    ceiling = std::min(ceiling, visits_after);
  }
  std::vector<db::BreakData> breaks;
  if (auto rows = db::get_unsynced_breaks(pool, user_id)) {
    breaks.reserve(rows->size());
    for (db::BreakRecord& row : *rows) breaks.push_back(db::break_to_upload(std::move(row)));
  }

  console::outf("🔤 Found {} unsynced intervals, {} unsynced browser events, {} unsynced breaks",
                intervals.size(), visits.size(), breaks.size());
  if (intervals.empty() && visits.empty() && breaks.empty()) {
    console::out("🔤 No new data to sync");
    return ok_unit;
  }

  std::map<std::string, SessionRows> sessions;
  for (auto& i : intervals) sessions[i.session_id].intervals.push_back(std::move(i));
  for (auto& v : visits) sessions[v.session_id].browser_events.push_back(std::move(v));
  for (auto& b : breaks) sessions[b.session_id].breaks.push_back(std::move(b));
  console::outf("🔤 Found {} unique sessions to sync", sessions.size());

  const std::string url = config.api_base_url + config.api_endpoint;
  int successful_count = 0;
  int failed_count = 0;
  int left_count = 0;
  TimeBound latest_synced_timestamp = 0;

  for (auto& [session_id, rows] : sessions) {
    if (session_id.empty()) {
      console::out("⚠️ Skipping data with empty session_id");
      continue;
    }
    const std::string short_id = short_session_id(session_id);
    console::outf("🔤 Syncing session {}: {} intervals, {} browser events, {} breaks", short_id,
                  rows.intervals.size(), rows.browser_events.size(), rows.breaks.size());

    SessionSummaryData summary =
        rows.intervals.empty() ? create_minimal_session_summary(session_id, rows.browser_events)
                               : create_session_summary(rows.intervals);
    if (auto valid =
            validate_session_summary(session_id, rows.intervals, rows.browser_events, summary);
        !valid)
      return valid;

    db::SessionMarks marks;
    marks.session_id = session_id;
    for (const auto& i : rows.intervals) marks.interval_ids.push_back(i.id);
    for (const auto& v : rows.browser_events) marks.browser_event_ids.push_back(v.id);
    for (const auto& b : rows.breaks) marks.break_ids.push_back(b.id);
    const std::optional<TimeBound> newest = rows.newest();
    const std::optional<TimeBound> oldest = rows.oldest();
    if (PASSES_STOPPED.load()) {
      // The program is ending: what is left goes in a later run.
      ++left_count;
      if (oldest) ceiling = std::min(ceiling, just_below(*oldest));
      continue;
    }

    SyncPayload payload;
    payload.intervals = std::move(rows.intervals);
    payload.browser_events = std::move(rows.browser_events);
    payload.breaks = std::move(rows.breaks);
    payload.session_summary = std::move(summary);

    if (auto sent = send_session(client, url, token, session_id, payload); !sent) {
      ++failed_count;
      if (oldest) ceiling = std::min(ceiling, just_below(*oldest));
      console::errf("❌ Session {} sync failed: {}", short_id, sent.error());
      continue;
    }

    if (newest) latest_synced_timestamp = std::max(latest_synced_timestamp, *newest);
    ++successful_count;
    console::outf("✅ Session {} synced successfully", short_id);
    if (auto marked = db::mark_session_synced(pool, marks, unix_now()); !marked)
      console::errf("⚠️ Failed to mark session data as synced: {}", marked.error().display());
    if (successful_count + failed_count > 1)
      std::this_thread::sleep_for(state::periods().sync_session_pause);
  }

  if (successful_count > 0) {
    if (latest_synced_timestamp > 0) {
      // Forward past what was accepted, but never to or past a row that was not.
      const TimeBound new_bound = std::min(std::max(bound, latest_synced_timestamp), ceiling);
      if (auto stored = db::set_last_sync_timestamp(pool, user_id, new_bound); !stored)
        console::errf("⚠️ Failed to update last sync timestamp: {}", stored.error().display());
      else
        console::outf("✅ Updated last sync timestamp to: {}", new_bound);
    }
    const db::PurgeCounts purged =
        db::purge_synced_rows(pool, user_id, unix_now() - kPurgeAgeSeconds);
    if (purged.total() > 0)
      console::outf(
          "🧹 Purged {} synced rows for user {} (intervals: {}, events: {}, sessions: {})",
          purged.total(), user_id, purged.intervals, purged.browser_events, purged.sessions);
    if (purged.total() > kVacuumAbove) (void)db::vacuum(pool);
  }

  if (left_count > 0)
    console::outf("⏹️ Sync stopped as the program ends: {} sessions left for the next run",
                  left_count);
  console::outf("🔤 Sync completed: {} successful, {} failed sessions", successful_count,
                failed_count);
  if (left_count > 0 && successful_count == 0)
    return Err{fmt::format("Sync stopped as the program ends: {} sessions not sent", left_count)};
  if (failed_count > 0 && successful_count == 0)
    return Err{fmt::format("All {} sessions failed to sync", failed_count)};
  return ok_unit;
}

namespace {

rt::RwLock<Unit>& pass_lock() {
  static rt::RwLock<Unit> lock;
  return lock;
}

std::atomic<int> passes_running{0};

using PassGuard = rt::RwLock<Unit>::WriteGuard;

// Runs the pass on the blocking pool. The job itself holds the lock, so a caller that gives
// up waiting cannot let another pass start beside this one.
rt::Task<Status<>> run_locked(PassGuard guard, db::Pool* pool, SyncConfig config,
                              net::Client client, std::string token) {
  auto job = [held = std::optional<PassGuard>(std::move(guard)), pool, config = std::move(config),
              client = std::move(client), token = std::move(token)]() mutable {
    passes_running.fetch_add(1);
    auto result = run_sync_pass(*pool, config, client, token);
    passes_running.fetch_sub(1);
    held.reset();  // before the caller hears the result
    return result;
  };
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{std::move(joined).take_error()};
  co_return std::move(joined).value();
}

}  // namespace

rt::Task<Status<>> sync_with_pool(db::Pool& pool, SyncConfig config, net::Client client,
                                  std::string token) {
  auto guard = co_await pass_lock().write();
  co_return co_await run_locked(std::move(guard), &pool, std::move(config), std::move(client),
                                std::move(token));
}

rt::Task<std::optional<Status<>>> sync_with_pool_unless_running(db::Pool& pool, SyncConfig config,
                                                                net::Client client,
                                                                std::string token) {
  auto guard = pass_lock().try_write();
  if (!guard) co_return std::nullopt;
  co_return co_await run_locked(std::move(*guard), &pool, std::move(config), std::move(client),
                                std::move(token));
}

rt::Task<Status<>> sync_with_db_source(SyncConfig config, net::Client client, std::string token) {
  auto pool = db::db_pool();
  if (!pool) co_return Err{std::string(pool.error().message())};
  co_return co_await sync_with_pool(**pool, std::move(config), std::move(client), std::move(token));
}

rt::Task<std::optional<Status<>>> sync_with_db_source_unless_running(SyncConfig config,
                                                                     net::Client client,
                                                                     std::string token) {
  auto pool = db::db_pool();
  if (!pool) co_return Status<>{Err{std::string(pool.error().message())}};
  co_return co_await sync_with_pool_unless_running(**pool, std::move(config), std::move(client),
                                                   std::move(token));
}

bool sync_pass_running() { return passes_running.load() > 0; }

Result<std::string> get_app_data_dir_string() {
  auto dir = device::get_app_data_dir();
  if (!dir) return Err{dir.error()};
  return dir->string();
}

}  // namespace vl::sync
