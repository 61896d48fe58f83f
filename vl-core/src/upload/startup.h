#pragma once

// The upload worker's task: its start-up (own pool, schema, recovery, expiry, take-over of the
// older file-based queue, media files without a row), then its loop.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/pool.h"
#include "rt/task.h"
#include "upload/worker.h"

namespace vl::upload {

// Opens the worker's pool on the database file, runs the start-up and then the loop until
// the channel closes. When the pool cannot be opened it reports that and ends; the channel is
// closed whenever the worker ends, so later jobs are refused at once.
rt::Task<void> run_upload_processor(std::filesystem::path db_path, std::string base_url,
                                    std::shared_ptr<JobChannel> jobs,
                                    std::shared_ptr<PendingCount> pending);

// The start-up steps after the pool is open, in order; ends by storing the number of rows
// still to upload into `pending`. Blocking.
void run_upload_startup(db::Pool& pool, PendingCount& pending);

// The two steps that take over the older file-based queue: its JSON file (migrated, then
// deleted) and its folder of failed uploads (queued, left in place).
void migrate_legacy_queue_file(db::Pool& pool, const std::filesystem::path& media_root);
void migrate_failed_uploads_folder(db::Pool& pool, const std::filesystem::path& media_root);
// Queues the media files under the screenshot and recording folders that have no live row,
// and re-queues those given up. Symbolic links are never followed; only regular files count.
// A file modified within the last recording chunk length is left alone: it may be a chunk
// still being written.
void requeue_orphaned_media(db::Pool& pool, const std::filesystem::path& media_root);

// The organisation and user ids a media path carries: the two folders after a "screenshots"
// or "recordings" folder, else the first and second "_" piece of the file's stem.
std::optional<std::string> org_id_from_media_path(std::string_view path);
std::optional<std::string> user_id_from_media_path(std::string_view path);
// "org/user/YYYY-MM-DD/name" from a name whose stem starts with two "_" pieces and has an
// eight-digit piece (the date).
std::optional<std::string> structured_filename_from_name(std::string_view file_name);

}  // namespace vl::upload
