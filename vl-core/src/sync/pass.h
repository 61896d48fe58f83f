#pragma once

// The sync pass: the logged-in user's unsynced intervals, browser visits and finished breaks go
// to the server as one upload per session; what the server accepts is marked, the user's
// last-sync bound moves forward and old uploaded rows are purged.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "db/pool.h"
#include "net/http.h"
#include "rt/task.h"
#include "sync/config.h"

namespace vl::sync {

// At most this many intervals, and as many visits, are read per pass, oldest first.
inline constexpr std::int64_t kPassRowLimit = 5000;
// Uploaded rows older than this are purged after a pass that sent something.
inline constexpr std::int64_t kPurgeAgeSeconds = 30 * 24 * 3600;
// A purge that removed more rows than this compacts the database file.
inline constexpr std::int64_t kVacuumAbove = 1000;
// A body larger than this is reported (and sent all the same).
inline constexpr std::size_t kLargePayloadBytes = 10 * 1024 * 1024;
inline constexpr std::chrono::seconds kUploadTimeout{60};
inline constexpr std::string_view kUserAgent = "Vantrell-Desktop/1.0";

// Raised once the program no longer waits for sync passes as it ends: a pass then starts no
// further session's upload (a session already accepted is still marked). Never cleared by
// the program.
inline constinit std::atomic<bool> PASSES_STOPPED{false};

// One pass on `pool`, on the calling thread (it blocks on the database and the network). It
// takes no lock: callers go through sync_with_db_source or hold the pass lock themselves.
// Fails with the summary check's error, or "All {} sessions failed to sync".
Status<> run_sync_pass(db::Pool& pool, const SyncConfig& config, const net::Client& client,
                       std::string_view token);

// One pass on the process's database, after any pass already running has ended: passes never
// overlap. The work runs on the blocking pool; a caller that stops awaiting leaves it to
// finish. Fails as run_sync_pass does, or when the database is not open.
rt::Task<Status<>> sync_with_db_source(SyncConfig config, net::Client client, std::string token);

// The same, except that it does nothing and answers nothing while another pass runs.
rt::Task<std::optional<Status<>>> sync_with_db_source_unless_running(SyncConfig config,
                                                                     net::Client client,
                                                                     std::string token);

// Both of the above on a given pool (which must outlive the pass).
rt::Task<Status<>> sync_with_pool(db::Pool& pool, SyncConfig config, net::Client client,
                                  std::string token);
rt::Task<std::optional<Status<>>> sync_with_pool_unless_running(db::Pool& pool, SyncConfig config,
                                                                net::Client client,
                                                                std::string token);

// True while a pass started through the functions above runs.
bool sync_pass_running();

// The application data folder as text, or the text of why it cannot be found.
Result<std::string> get_app_data_dir_string();

}  // namespace vl::sync
