#pragma once

// The sync service: the scheduled driver of the sync pass, with its settings, its HTTP
// client, its statistics and its copy of the access token, installed once at start-up.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "db/pool.h"
#include "net/http.h"
#include "rt/rw_lock.h"
#include "rt/task.h"
#include "state/cell.h"
#include "sync/config.h"

namespace vl::sync {

// Copies share the four parts: every copy works on the same settings, client, statistics and
// token.
struct SyncService {
  std::shared_ptr<rt::RwLock<SyncConfig>> config;
  net::Client client;
  std::shared_ptr<rt::RwLock<SyncStats>> stats;
  std::shared_ptr<rt::RwLock<std::optional<std::string>>> auth_token;
  // The database its passes work on; none: the process's database.
  db::Pool* pool = nullptr;
};

// The installed service; empty until initialize_sync_service installs one.
inline constinit state::Lazy<rt::RwLock<std::optional<SyncService>>> SYNC_SERVICE;

inline constexpr std::string_view kNoSyncService = "Sync service not initialized";

// Creates, starts and installs the service: "Sync service initialized", or "Failed to
// initialize sync service: {}" when its client cannot be built (nothing is installed then).
// Call it from a task of a multi-threaded runtime (see start_sync_service).
rt::Task<Result<std::string>> initialize_sync_service();

// A service with the given settings, its client (30 s per request, pooled, cookies kept) and
// the statistics of the moment. `pool` as in SyncService.
rt::Task<Result<SyncService>> create_sync_service(SyncConfig config, db::Pool* pool = nullptr);

// The statistics at creation: the logged-in user's row counts and last sync. A count that
// cannot be read is 0; without a database every count is.
rt::Task<SyncStats> load_initial_sync_stats(db::Pool* pool = nullptr);

// Starts the loop on the calling runtime (the shell's when called from elsewhere) when the
// settings enable it. Blocks the calling thread while it reads the settings: call it from a
// worker of a multi-threaded runtime, or from a plain thread.
void start_sync_service(const SyncService& service);

// The loop: one pass at once and then every `interval_minutes` minutes, until the
// application exits.
rt::Task<void> run_sync_service_loop(SyncService service, std::uint64_t interval_minutes);

// Replaces the installed service's settings; the loop's period and switch stay as started.
rt::Task<Result<std::string>> update_sync_config(SyncConfig config);

// The installed service's statistics; none without a service.
rt::Task<Result<std::optional<SyncStats>>> get_sync_stats();

// Reads the statistics in a task of their own on the calling runtime.
rt::JoinHandle<SyncStats> start_sync_stats_task(const SyncService& service);
rt::Task<SyncStats> read_sync_stats(std::shared_ptr<rt::RwLock<SyncStats>> stats);

// One pass with the service's client on the service's database.
rt::Task<Status<>> run_service_pass(const SyncService& service, SyncConfig config,
                                    std::string token);

// A copy of the installed service, if any.
rt::Task<std::optional<SyncService>> installed_sync_service();

}  // namespace vl::sync
