#pragma once

// The durable media upload queue: the table `upload_queue` in the main database, the job
// record that becomes one row, and every statement the queue issues. Only the upload worker
// runs these, on its own pool; each call blocks its thread (run them on the blocking pool).
//
// Row states: 'pending' (waiting), 'uploading' (claimed by the running cycle), 'failed'
// (given up after three counted failures), and 'uploaded': sent, but its file stays on disk
// (KEEP_UPLOADS_LOCAL, or the file could not be deleted), so that the start-up scan does not
// send it again. An 'uploaded' row lives as long as its file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::upload {

inline constexpr std::string_view kScreenshotType = "Screenshot";
inline constexpr std::string_view kRecordingType = "Recording";
// Counted failures after which a row is given up.
inline constexpr std::int64_t kMaxAttempts = 3;
// Rows taken by one upload cycle.
inline constexpr std::int64_t kBatchSize = 10;
// Rows older than this many days are dropped, whatever their state.
inline constexpr int kRetentionDays = 7;
// The longest error text kept on a row, in bytes.
inline constexpr std::size_t kMaxStoredError = 512;

// One queued file, as a producer hands it over and as it becomes a row.
struct UploadJob {
  std::string file_path;
  std::string file_type;  // kScreenshotType or kRecordingType
  std::optional<std::string> user_id;
  std::optional<std::string> org_id;
  std::optional<std::string> session_id;
  std::string structured_filename;
  std::string description;
  std::string tags;  // a JSON array text, as tags_to_json writes it
  std::optional<std::string> app_name;
  std::optional<std::string> window_title;

  friend bool operator==(const UploadJob&, const UploadJob&) = default;
};

// The compact JSON array of the texts, e.g. ["screenshot","desktop"].
std::string tags_to_json(const std::vector<std::string>& tags);

// The main database file ("vantrell.db" in the application data folder), on which the worker
// opens its own pool.
Result<std::filesystem::path> upload_db_path();

// Start-up: the table, its indexes and its later column (results ignored).
void ensure_upload_queue_schema(db::Pool& pool);
// Start-up: rows left 'uploading' by an interrupted run go back to 'pending'; prints how many.
void reset_in_flight_uploads(db::Pool& pool);
// Drops rows queued more than kRetentionDays ago (but 'uploaded' rows); prints how many.
void expire_old_uploads(db::Pool& pool);
// Rows 'pending' or 'uploading'; 0 when the count fails.
std::int64_t count_pending_uploads(db::Pool& pool);
// Writes the job as a new 'pending' row and answers its id.
Result<std::int64_t, db::SqlError> insert_upload_row(db::Pool& pool, const UploadJob& job);

// A row of the upload batch; a value the row does not hold in the expected form is absent.
struct FetchedRow {
  std::optional<std::int64_t> id;
  std::optional<std::string> file_path;
  std::optional<std::string> structured_filename;
  std::optional<std::string> description;
  std::vector<std::string> tags;  // empty when the text is not a JSON array of strings
};

// The user's oldest 'pending' rows, at most `limit`.
Result<std::vector<FetchedRow>, db::SqlError> select_pending_batch(db::Pool& pool,
                                                                   std::string_view user_id,
                                                                   std::int64_t limit);
// The ids of the rows that have one, in order.
std::vector<std::int64_t> collect_row_ids(const std::vector<FetchedRow>& rows);
// The rows become 'uploading', stamped with the time of the claim.
Status<db::SqlError> claim_batch(db::Pool& pool, const std::vector<std::int64_t>& ids);
Status<db::SqlError> delete_upload_row(db::Pool& pool, std::int64_t id);
// The row was sent but its file stays on disk.
Status<db::SqlError> mark_uploaded(db::Pool& pool, std::int64_t id);
// A counted failure: 'failed' once kMaxAttempts are reached, else back to 'pending'.
Status<db::SqlError> record_upload_failure(db::Pool& pool, std::string_view error, std::int64_t id);
// An authentication failure, not counted: back to 'pending'.
Status<db::SqlError> record_auth_failure(db::Pool& pool, std::string_view error, std::int64_t id);
// The error as stored on a row: at most kMaxStoredError bytes, never cut inside a character.
std::string stored_error(std::string_view error);

// Start-up lookups and inserts. A failed lookup answers "no row".
bool path_has_row(db::Pool& pool, std::string_view file_path);
// The state of the newest row of the path.
std::optional<std::string> newest_status(db::Pool& pool, std::string_view file_path);
// Every 'failed' row of the path becomes 'pending' with its count and error cleared.
Status<db::SqlError> requeue_failed(db::Pool& pool, std::string_view file_path);
// 'uploaded' rows whose file is gone are forgotten; answers how many.
std::int64_t forget_vanished_uploads(db::Pool& pool);

struct LegacyItemRow {
  std::string file_path, file_type;
  std::optional<std::string> user_id, structured_filename, description;
  std::string tags;
  std::optional<std::string> app_name, window_title;
};
Status<db::SqlError> insert_legacy_item(db::Pool& pool, const LegacyItemRow& row);

// A file found on disk (the legacy folder of failed uploads, or the media folders).
struct FoundFileRow {
  std::string file_path, file_type;
  std::optional<std::string> user_id, org_id, session_id, structured_filename;
  std::optional<std::string> description;  // NULL for the legacy folder
  std::string tags;
};
Status<db::SqlError> insert_failed_upload_file(db::Pool& pool, const FoundFileRow& row);
Status<db::SqlError> insert_orphan(db::Pool& pool, const FoundFileRow& row);

}  // namespace vl::upload
