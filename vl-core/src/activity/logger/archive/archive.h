#pragma once

// The session archive: after a tracking session, the files of a synced session move from the
// working folders "logs" and "sessions" of the data folder into "archives", and archive
// content older than 45 days is deleted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "activity/logger/archive/sync_status.h"
#include "base/result.h"
#include "db/pool.h"
#include "rt/task.h"

namespace vl::activity::logger {

inline constexpr std::int64_t kArchiveRetentionSeconds = 45 * 24 * 3600;

// "archives" in the data folder; not created here.
Result<std::filesystem::path> get_archive_dir();

// "sync_status.json" in the data folder, read and written whole.
Result<SyncStatus> load_sync_status();
Status<> save_sync_status(const SyncStatus& status);

// True only when the session's summary row exists and is marked synced (1).
Result<bool> is_session_synced(db::Pool& pool, std::string_view session_id);
// True when the bookkeeping marks the session archived.
Result<bool> is_session_archived(std::string_view session_id);

// The session id in a log or summary file name, or none for any other name.
std::optional<std::string> session_id_from_file_name(std::string_view name);

// The archive step and the clean-up; blocking file work.
Status<> archive_session(db::Pool& pool, std::string_view session_id);
Result<std::uint64_t> cleanup_old_archives();

// The whole archive run: the synced question, the archive step (or the line saying the
// session is not synced), then the clean-up; answers the report, one line each ending in a
// line break. An error of the first synced question ends it.
Result<std::string> archive_synced_sessions(db::Pool& pool, std::string_view session_id);

// The same on the blocking pool, against the process's database.
rt::Task<Result<std::string>> archive_synced_sessions(std::string session_id);

}  // namespace vl::activity::logger
