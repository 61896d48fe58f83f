#include "upload/upload_queue.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <system_error>

#include "base/utf8.h"
#include "db/database.h"
#include "db/query.h"
#include "db/schema.h"
#include "json/record.h"
#include "platform/console.h"

namespace vl::upload {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kResetInFlight =
    "UPDATE upload_queue SET status = 'pending' WHERE status = 'uploading'";
constexpr std::string_view kExpire =
    "DELETE FROM upload_queue WHERE created_at < datetime('now', ?) AND status != 'uploaded'";
constexpr std::string_view kCountPending =
    "SELECT COUNT(*) FROM upload_queue WHERE status IN ('pending','uploading')";
constexpr std::string_view kInsertJob =
    "INSERT INTO upload_queue (file_path, file_type, user_id, org_id, session_id, "
    "structured_filename, description, tags, app_name, window_title) "
    "VALUES (?,?,?,?,?,?,?,?,?,?) RETURNING id";
constexpr std::string_view kSelectBatch =
    "SELECT id, file_path, file_type, structured_filename, description, tags FROM upload_queue "
    "WHERE user_id = ? AND status = 'pending' ORDER BY created_at ASC LIMIT ?";
constexpr std::string_view kDeleteRow = "DELETE FROM upload_queue WHERE id = ?";
constexpr std::string_view kMarkUploaded =
    "UPDATE upload_queue SET status = 'uploaded', last_error = NULL WHERE id = ?";
constexpr std::string_view kRecordFailure =
    "UPDATE upload_queue SET status = CASE WHEN retry_count + 1 >= ? THEN 'failed' ELSE "
    "'pending' END, retry_count = retry_count + 1, last_error = ? WHERE id = ?";
constexpr std::string_view kRecordAuthFailure =
    "UPDATE upload_queue SET status = 'pending', last_error = ? WHERE id = ?";
constexpr std::string_view kPathHasRow =
    "SELECT COUNT(*) > 0 FROM upload_queue WHERE file_path = ?";
constexpr std::string_view kNewestStatus =
    "SELECT status FROM upload_queue WHERE file_path = ? ORDER BY created_at DESC LIMIT 1";
constexpr std::string_view kRequeueFailed =
    "UPDATE upload_queue SET status = 'pending', retry_count = 0, last_error = NULL "
    "WHERE file_path = ? AND status = 'failed'";
constexpr std::string_view kUploadedRows =
    "SELECT id, file_path FROM upload_queue WHERE status = 'uploaded'";
constexpr std::string_view kInsertLegacyItem =
    "INSERT OR IGNORE INTO upload_queue (file_path, file_type, user_id, structured_filename, "
    "description, tags, app_name, window_title, status) VALUES (?,?,?,?,?,?,?,?,'pending')";
constexpr std::string_view kInsertFailedUploadFile =
    "INSERT OR IGNORE INTO upload_queue (file_path, file_type, user_id, org_id, "
    "structured_filename, tags, status) VALUES (?,?,?,?,?,?,'pending')";
constexpr std::string_view kInsertOrphan =
    "INSERT OR IGNORE INTO upload_queue (file_path, file_type, user_id, org_id, session_id, "
    "structured_filename, description, tags, status) VALUES (?,?,?,?,?,?,?,?,'pending')";

// The first column of the first row as an integer, when the query has one.
template <typename... Args>
Result<std::optional<std::int64_t>, db::SqlError> first_integer(db::Pool& pool,
                                                                std::string_view sql,
                                                                const Args&... args) {
  std::optional<std::int64_t> value;
  auto r = db::for_each_row(
      pool, sql,
      [&](const db::Statement& row) -> Status<db::SqlError> {
        if (!value && sqlite3_column_type(row.raw(), 0) == SQLITE_INTEGER)
          value = sqlite3_column_int64(row.raw(), 0);
        return ok_unit;
      },
      args...);
  if (!r) return Err{std::move(r).take_error()};
  return value;
}

template <typename T>
std::optional<T> present(Result<T, db::SqlError> r) {
  if (!r) return std::nullopt;
  return std::move(r).value();
}

}  // namespace

std::string tags_to_json(const std::vector<std::string>& tags) { return json::write_json(tags); }

Result<fs::path> upload_db_path() {
  auto path = db::get_db_path();
  if (!path) return Err{path.error().display()};
  return std::move(path).value();
}

void ensure_upload_queue_schema(db::Pool& pool) {
  // The column is there on every start after the first: that failure is expected.
  for (std::string_view sql :
       {db::kCreateUploadQueue, db::kCreateUploadQueueUserStatusIndex,
        db::kCreateUploadQueueStatusCreatedIndex, db::kAddUploadQueueLastError})
    (void)db::execute(pool, sql);
}

void reset_in_flight_uploads(db::Pool& pool) {
  auto changed = db::execute_counted(pool, kResetInFlight);
  if (changed && *changed > 0) console::outf("🔄 UPLOAD: recovered {} in-flight items", *changed);
}

void expire_old_uploads(db::Pool& pool) {
  const std::string modifier = fmt::format("-{} days", kRetentionDays);
  auto deleted = db::execute_counted(pool, kExpire, modifier);
  if (deleted && *deleted > 0) console::outf("🗑️  UPLOAD: expired {} old items", *deleted);
}

std::int64_t count_pending_uploads(db::Pool& pool) {
  auto count = first_integer(pool, kCountPending);
  return count && *count ? **count : 0;
}

Result<std::int64_t, db::SqlError> insert_upload_row(db::Pool& pool, const UploadJob& job) {
  auto id = first_integer(pool, kInsertJob, job.file_path, job.file_type, job.user_id, job.org_id,
                          job.session_id, job.structured_filename, job.description, job.tags,
                          job.app_name, job.window_title);
  if (!id) return Err{std::move(id).take_error()};
  if (!*id) return Err{db::SqlError{SQLITE_MISMATCH, "the insert answered no row id"}};
  return **id;
}

Result<std::vector<FetchedRow>, db::SqlError> select_pending_batch(db::Pool& pool,
                                                                   std::string_view user_id,
                                                                   std::int64_t limit) {
  std::vector<FetchedRow> rows;
  auto r = db::for_each_row(
      pool, kSelectBatch,
      [&](const db::Statement& row) -> Status<db::SqlError> {
        FetchedRow f;
        f.id = present(row.get_int64("id"));
        f.file_path = present(row.get_text("file_path"));
        f.structured_filename =
            present(row.get_optional_text("structured_filename")).value_or(std::nullopt);
        f.description = present(row.get_optional_text("description")).value_or(std::nullopt);
        const std::string tags = present(row.get_text("tags")).value_or("");
        f.tags = json::read_json_text<std::vector<std::string>>(tags).value_or({});
        rows.push_back(std::move(f));
        return ok_unit;
      },
      user_id, limit);
  if (!r) return Err{std::move(r).take_error()};
  return rows;
}

std::vector<std::int64_t> collect_row_ids(const std::vector<FetchedRow>& rows) {
  std::vector<std::int64_t> ids;
  for (const FetchedRow& row : rows)
    if (row.id) ids.push_back(*row.id);
  return ids;
}

Status<db::SqlError> claim_batch(db::Pool& pool, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return ok_unit;
  std::string sql =
      "UPDATE upload_queue SET status = 'uploading', "
      "last_attempt_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id IN (";
  for (std::size_t i = 0; i < ids.size(); ++i) sql += i ? ",?" : "?";
  sql += ")";
  auto conn = pool.acquire();
  if (!conn) return Err{std::move(conn).take_error()};
  auto stmt = (*conn)->prepare(sql);
  if (!stmt) return Err{std::move(stmt).take_error()};
  for (std::size_t i = 0; i < ids.size(); ++i) stmt->bind(static_cast<int>(i + 1), ids[i]);
  return stmt->run();
}

Status<db::SqlError> delete_upload_row(db::Pool& pool, std::int64_t id) {
  return db::execute(pool, kDeleteRow, id);
}

Status<db::SqlError> mark_uploaded(db::Pool& pool, std::int64_t id) {
  return db::execute(pool, kMarkUploaded, id);
}

Status<db::SqlError> record_upload_failure(db::Pool& pool, std::string_view error,
                                           std::int64_t id) {
  return db::execute(pool, kRecordFailure, kMaxAttempts, error, id);
}

Status<db::SqlError> record_auth_failure(db::Pool& pool, std::string_view error, std::int64_t id) {
  return db::execute(pool, kRecordAuthFailure, error, id);
}

std::string stored_error(std::string_view error) {
  if (error.size() <= kMaxStoredError) return std::string(error);
  std::size_t cut = kMaxStoredError;
  // Back up over continuation bytes to the start of the character that byte `cut` is in.
  while (cut > 0 && (static_cast<unsigned char>(error[cut]) & 0xC0) == 0x80) --cut;
  return std::string(error.substr(0, cut));
}

bool path_has_row(db::Pool& pool, std::string_view file_path) {
  auto found = first_integer(pool, kPathHasRow, file_path);
  return found && *found && **found != 0;
}

std::optional<std::string> newest_status(db::Pool& pool, std::string_view file_path) {
  std::optional<std::string> status;
  auto r = db::for_each_row(
      pool, kNewestStatus,
      [&](const db::Statement& row) -> Status<db::SqlError> {
        status = present(row.get_text("status"));
        return ok_unit;
      },
      file_path);
  if (!r) return std::nullopt;
  return status;
}

Status<db::SqlError> requeue_failed(db::Pool& pool, std::string_view file_path) {
  return db::execute(pool, kRequeueFailed, file_path);
}

std::int64_t forget_vanished_uploads(db::Pool& pool) {
  std::vector<std::int64_t> gone;
  auto r =
      db::for_each_row(pool, kUploadedRows, [&](const db::Statement& row) -> Status<db::SqlError> {
        auto id = row.get_int64("id");
        auto path = row.get_text("file_path");
        if (!id || !path) return ok_unit;
        std::error_code ec;
        const auto status = fs::symlink_status(fs::path(*path), ec);
        if (status.type() == fs::file_type::not_found) gone.push_back(*id);
        return ok_unit;
      });
  if (!r) return 0;
  std::int64_t forgotten = 0;
  for (std::int64_t id : gone)
    if (delete_upload_row(pool, id)) ++forgotten;
  return forgotten;
}

Status<db::SqlError> insert_legacy_item(db::Pool& pool, const LegacyItemRow& row) {
  return db::execute(pool, kInsertLegacyItem, row.file_path, row.file_type, row.user_id,
                     row.structured_filename, row.description, row.tags, row.app_name,
                     row.window_title);
}

Status<db::SqlError> insert_failed_upload_file(db::Pool& pool, const FoundFileRow& row) {
  return db::execute(pool, kInsertFailedUploadFile, row.file_path, row.file_type, row.user_id,
                     row.org_id, row.structured_filename, row.tags);
}

Status<db::SqlError> insert_orphan(db::Pool& pool, const FoundFileRow& row) {
  return db::execute(pool, kInsertOrphan, row.file_path, row.file_type, row.user_id, row.org_id,
                     row.session_id, row.structured_filename, row.description.value_or(""),
                     row.tags);
}

}  // namespace vl::upload
