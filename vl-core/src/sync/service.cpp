#include "sync/service.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "db/database.h"
#include "db/sync_queries.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/timer.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "sync/access_token.h"
#include "sync/blocking.h"
#include "sync/calendar.h"
#include "sync/pass.h"

namespace vl::sync {

namespace {

// A longer period would overflow the timer's clock.
constexpr std::uint64_t kMaxIntervalMinutes = 100'000'000;

SyncStats read_initial_stats(db::Pool* pool) {
  SyncStats stats;
  stats.is_online = true;
  if (pool == nullptr) return stats;
  const std::string user_id = state::get_user_and_org_ids().first;
  const std::int64_t bound =
      db::get_last_sync_timestamp(*pool, user_id).value_or(std::nullopt).value_or(0);
  auto count = [&](db::UserRowCount what) {
    return db::count_user_rows(*pool, what, user_id).value_or(0);
  };
  stats.unsynced_intervals = count(db::UserRowCount::UnsyncedIntervals);
  stats.unsynced_browser_events = count(db::UserRowCount::UnsyncedBrowserEvents);
  stats.total_intervals = count(db::UserRowCount::Intervals);
  stats.total_browser_events = count(db::UserRowCount::BrowserEvents);
  stats.total_sessions = count(db::UserRowCount::SessionSummaries);
  if (bound > 0 && is_representable_time(bound))
    stats.last_sync = platform::rfc3339_utc(platform::UnixTime{bound, 0});
  return stats;
}

rt::Task<SyncConfig> copy_config(std::shared_ptr<rt::RwLock<SyncConfig>> config) {
  auto guard = co_await config->read();
  co_return *guard;
}

rt::Task<void> set_syncing(rt::RwLock<SyncStats>& stats, bool syncing) {
  auto guard = co_await stats.write();
  guard->is_syncing = syncing;
}

}  // namespace

rt::Task<SyncStats> load_initial_sync_stats(db::Pool* pool) {
  db::Pool* database = pool != nullptr ? pool : db::try_db_pool();
  auto job = [database] { return read_initial_stats(database); };
  co_return co_await run_blocking(std::move(job));
}

rt::Task<Result<SyncService>> create_sync_service(SyncConfig config, db::Pool* pool) {
  net::ClientOptions options;
  options.timeout = std::chrono::seconds(30);
  options.pool_idle_timeout = std::chrono::seconds(90);
  options.pool_max_idle = 10;
  options.cookie_store = true;
  auto client = net::Client::create(options);
  if (!client) co_return Err{client.error()};
  SyncStats stats = co_await load_initial_sync_stats(pool);
  SyncService service{
      .config = std::make_shared<rt::RwLock<SyncConfig>>(std::move(config)),
      .client = std::move(client).value(),
      .stats = std::make_shared<rt::RwLock<SyncStats>>(std::move(stats)),
      .auth_token = std::make_shared<rt::RwLock<std::optional<std::string>>>(),
      .pool = pool,
  };
  co_return service;
}

rt::Task<Result<std::string>> initialize_sync_service() {
  auto service = co_await create_sync_service(default_sync_config());
  if (!service) {
    console::errf("❌ Failed to initialize sync service: {}", service.error());
    co_return Err{fmt::format("Failed to initialize sync service: {}", service.error())};
  }
  start_sync_service(*service);
  {
    auto slot = co_await SYNC_SERVICE->write();
    *slot = std::move(service).value();
  }
  console::out("✅ Sync service initialized successfully");
  co_return std::string("Sync service initialized");
}

void start_sync_service(const SyncService& service) {
  const SyncConfig config = rt::block_on(copy_config(service.config));
  if (!config.enabled) {
    console::out("📤 Sync service disabled");
    return;
  }
  console::out("📤 Starting background sync service...");
  // The handle is dropped: the loop runs detached for the rest of the process.
  rt::spawn(calling_runtime(), run_sync_service_loop(service, config.sync_interval_minutes));
}

rt::Task<Status<>> run_service_pass(const SyncService& service, SyncConfig config,
                                    std::string token) {
  if (service.pool != nullptr)
    co_return co_await sync_with_pool(*service.pool, std::move(config), service.client,
                                      std::move(token));
  co_return co_await sync_with_db_source(std::move(config), service.client, std::move(token));
}

rt::Task<void> run_sync_service_loop(SyncService service, std::uint64_t interval_minutes) {
  const std::uint64_t minutes = std::clamp<std::uint64_t>(interval_minutes, 1, kMaxIntervalMinutes);
  rt::Interval ticks(state::periods().sync_minute * static_cast<std::int64_t>(minutes));
  for (;;) {
    if (state::APP_EXITING.load()) {
      console::out("📤 Sync service shutting down...");
      co_return;
    }
    co_await ticks.tick();

    SyncConfig config = co_await copy_config(service.config);
    {
      auto stats = co_await service.stats->read();
      if (stats->is_syncing) continue;
    }
    co_await set_syncing(*service.stats, true);
    console::out("📤 Starting sync...");

    std::optional<std::string> token;
    {
      auto cached = co_await service.auth_token->read();
      if (*cached && !(*cached)->empty()) token = **cached;
    }
    if (!token) {
      auto lookup = [] { return get_access_token(); };
      Result<std::string> found = co_await run_blocking(std::move(lookup));
      if (!found || found->empty()) {
        console::errf("📤 Sync error: {}", found ? std::string(kNoAccessToken) : found.error());
        co_await set_syncing(*service.stats, false);
        continue;
      }
      {
        auto cached = co_await service.auth_token->write();
        *cached = *found;
      }
      token = std::move(found).value();
    }

    Status<> result = co_await run_service_pass(service, std::move(config), std::move(*token));
    {
      auto stats = co_await service.stats->write();
      stats->is_syncing = false;
      if (result)
        stats->last_sync = platform::rfc3339_utc(platform::clock().now());
      else
        ++stats->sync_errors;
    }
    if (!result) console::errf("📤 Sync error: {}", result.error());
  }
}

rt::Task<Result<std::string>> update_sync_config(SyncConfig config) {
  auto slot = co_await SYNC_SERVICE->read();
  if (!*slot) co_return Err{std::string(kNoSyncService)};
  {
    auto current = co_await (*slot)->config->write();
    *current = std::move(config);
  }
  co_return std::string("Configuration updated successfully");
}

rt::Task<SyncStats> read_sync_stats(std::shared_ptr<rt::RwLock<SyncStats>> stats) {
  auto guard = co_await stats->read();
  co_return *guard;
}

rt::JoinHandle<SyncStats> start_sync_stats_task(const SyncService& service) {
  return rt::spawn(calling_runtime(), read_sync_stats(service.stats));
}

rt::Task<Result<std::optional<SyncStats>>> get_sync_stats() {
  auto slot = co_await SYNC_SERVICE->read();
  if (!*slot) co_return std::optional<SyncStats>{};
  auto task = start_sync_stats_task(**slot);
  auto joined = co_await task.join();
  if (!joined) co_return Err{joined.error()};
  co_return std::optional<SyncStats>{std::move(joined).value()};
}

rt::Task<std::optional<SyncService>> installed_sync_service() {
  auto slot = co_await SYNC_SERVICE->read();
  co_return *slot;
}

}  // namespace vl::sync
