#include "sync/on_demand.h"

#include <fmt/format.h>

#include <utility>

#include "db/sync_queries.h"
#include "platform/console.h"
#include "platform/local_time.h"
#include "rt/timer.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "sync/access_token.h"
#include "sync/auto_sync.h"
#include "sync/blocking.h"
#include "sync/pass.h"
#include "sync/service.h"

namespace vl::sync {

namespace {

// Counts one on-demand sync for as long as it lives, however its task ends.
class PendingSync {
 public:
  PendingSync() { PENDING_SYNCS.fetch_add(1); }
  ~PendingSync() { PENDING_SYNCS.fetch_sub(1); }
  PendingSync(const PendingSync&) = delete;
  PendingSync& operator=(const PendingSync&) = delete;
};

struct UnsyncedCounts {
  std::int64_t intervals = 0;
  std::int64_t browser_events = 0;
};

UnsyncedCounts count_unsynced(db::Pool* pool, const std::string& user_id) {
  if (pool == nullptr) return {};
  return {
      db::count_user_rows(*pool, db::UserRowCount::UnsyncedSessionIntervals, user_id).value_or(0),
      db::count_user_rows(*pool, db::UserRowCount::UnsyncedBrowserEvents, user_id).value_or(0)};
}

}  // namespace

rt::Task<Result<std::string>> trigger_sync() {
  PendingSync pending;
  std::optional<SyncService> service = co_await installed_sync_service();
  if (!service) co_return Err{std::string(kNoSyncService)};
  SyncConfig config;
  {
    auto guard = co_await service->config->read();
    config = *guard;
  }
  auto lookup = [] { return get_access_token(); };
  Result<std::string> token = co_await run_blocking(std::move(lookup));
  if (!token) co_return Err{fmt::format("Failed to get access token: {}", token.error())};
  if (token->empty()) co_return Err{fmt::format("Failed to get access token: {}", kNoAccessToken)};

  Status<> result = co_await run_service_pass(*service, std::move(config), std::move(*token));
  if (!result) co_return Err{std::move(result).take_error()};
  LAST_SYNC_TIME.exchange(platform::unix_seconds());
  co_return std::string("Sync completed");
}

rt::Task<Result<std::string>> perform_silent_sync() {
  Result<std::string> result = co_await trigger_sync();
  if (result)
    console::outf("🔄 Silent sync completed: {}", *result);
  else
    console::errf("❌ Silent sync failed: {}", result.error());
  co_return result;
}

rt::Task<void> wait_for_on_demand_syncs() {
  const state::Periods& p = state::periods();
  // The time waited is counted in steps, so that the limit holds whatever the clock says.
  for (auto waited = state::Millis{0}; PENDING_SYNCS.load() != 0 && waited < p.shutdown_sync_wait;
       waited += p.shutdown_sync_step)
    co_await rt::sleep(p.shutdown_sync_step);
}

rt::Task<std::string> prepare_app_shutdown() {
  const std::string label = get_app_data_dir_string().value_or("unknown");
  console::outf("🔄 Preparing app shutdown for: {} - performing final sync...", label);
  AUTO_SYNC_ACTIVE.exchange(false);
  co_await wait_for_on_demand_syncs();
  Result<std::string> result = co_await perform_silent_sync();
  if (result) {
    console::outf("✅ Final sync completed for: {}", label);
    co_return std::string("App ready for shutdown");
  }
  console::errf("❌ Final sync failed for {}: {}", label, result.error());
  co_return std::string("App ready for shutdown (sync failed)");
}

rt::Task<Result<std::string>> force_sync_now_debug(db::Pool* pool) {
  std::string report = "🚀 FORCE SYNC DEBUG\n";
  report += kReportSeparator;
  report += "🔍 Checking preconditions...\n";
  const std::string user_id = state::get_user_and_org_ids().first;
  if (user_id.empty()) co_return Err{std::string("Cannot sync without user context")};
  report += fmt::format("✅ User context available (user_id: {})\n", user_id);

  auto count = [pool, user_id] { return count_unsynced(pool, user_id); };
  const UnsyncedCounts counts = co_await run_blocking(std::move(count));
  report += fmt::format("✅ Found {} unsynced intervals, {} unsynced browser events\n",
                        counts.intervals, counts.browser_events);
  if (counts.intervals == 0 && counts.browser_events == 0) {
    report += "⚠️ No data to sync\n";
    co_return report;
  }
  report += "\n🚀 Attempting sync...\n";
  Result<std::string> synced = co_await trigger_sync();
  if (!synced) co_return Err{std::move(synced).take_error()};
  report += fmt::format("✅ Sync successful: {}\n", *synced);
  co_return report;
}

}  // namespace vl::sync
