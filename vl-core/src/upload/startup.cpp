#include "upload/startup.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "device/folders.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "state/periods.h"
#include "upload/blocking.h"
#include "upload/legacy_queue.h"
#include "upload/media_queue.h"
#include "upload/upload_queue.h"

namespace vl::upload {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLegacyQueueFile = "upload_queue.json";
constexpr std::string_view kLegacyFolder = "failed_uploads";

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = text.find(sep);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// One or more ASCII digits after at most one "+", within the unsigned 64-bit range.
bool is_decimal_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !all_digits(s)) return false;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

// The path's components that are text, empty and "." ones left out.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  for (const fs::path& part : fs::path(std::string(path))) {
    const std::string& text = part.native();
    if (text.empty() || text == "." || !base::is_valid_utf8(text)) continue;
    out.push_back(text);
  }
  return out;
}

// The file name without its last "." and what follows; nothing when it is not text.
std::optional<std::string> file_stem(const fs::path& path) {
  const std::string stem = path.stem().native();
  if (!base::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

// `offset` 1 takes the organisation id, 2 the user id.
std::optional<std::string> id_from_media_path(std::string_view path, std::size_t offset) {
  const std::vector<std::string> parts = components(path);
  for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
    if ((parts[i] == "screenshots" || parts[i] == "recordings") &&
        is_decimal_number(parts[i + offset]))
      return parts[i + offset];
  }
  const auto stem = file_stem(fs::path(std::string(path)));
  if (!stem) return std::nullopt;
  const auto pieces = split(*stem, '_');
  if (pieces.size() < offset || !is_decimal_number(pieces[offset - 1])) return std::nullopt;
  return std::string(pieces[offset - 1]);
}

std::string day_of(std::string_view eight) {
  return fmt::format("{}-{}-{}", eight.substr(0, 4), eight.substr(4, 2), eight.substr(6, 2));
}

std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  if (!base::is_valid_utf8(ext)) return "";
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::string path_text(const fs::path& path) { return base::to_valid_utf8(path.native()); }

std::string file_name_text(const fs::path& path) {
  const std::string name = path.filename().native();
  return base::is_valid_utf8(name) ? name : std::string();
}

// A regular file that is not a symbolic link.
bool is_plain_file(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.symlink_status(ec).type() == fs::file_type::regular;
}

bool is_plain_folder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// Calls `visit` for each entry of the folder until the listing ends or breaks off.
template <typename Visit>
void list_folder(const fs::path& folder, Visit visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    visit(*it);
    if (ec) return;
  }
}

// A file written within the last chunk length may still be growing: a recording chunk is
// handed to the queue only when it ends, by the recorder that writes it (perhaps another
// process on the same data folder).
bool still_being_written(const fs::directory_entry& entry) {
  std::error_code ec;
  const auto written = entry.last_write_time(ec);
  if (ec) return true;
  const auto written_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  const auto age = std::chrono::milliseconds(platform::clock().now().millis()) - written_ms;
  const auto chunk = state::periods().recording_chunk;
  return age > -chunk && age < chunk;
}

// The row of a media file found on disk without a live row.
FoundFileRow orphan_row(const fs::path& path, bool recording) {
  FoundFileRow row;
  row.file_path = path_text(path);
  row.file_type = std::string(recording ? kRecordingType : kScreenshotType);
  if (recording) {
    if (const auto stem = file_stem(path)) {
      const auto p = split(*stem, '_');
      // What the recorder writes: org_user_session_YYYYMMDD_HHMMSS_screen.
      if (p.size() >= 5 && all_digits(p[0]) && all_digits(p[1]) && all_digits(p[2]) &&
          p[3].size() == 8 && all_digits(p[3]) && p[4].size() == 6 && all_digits(p[4])) {
        row.org_id = std::string(p[0]);
        row.user_id = std::string(p[1]);
        row.session_id = std::string(p[2]);
        const std::string name = fmt::format("{}_{}_{}_{}_recording.h264", p[0], p[1], p[2],
                                             fmt::format("{}_{}", p[3], p[4]));
        row.structured_filename = fmt::format("{}/{}/{}/{}", p[0], p[1], day_of(p[3]), name);
        row.description = fmt::format("Screen recording - Session {}", p[2]);
        row.tags = tags_to_json({"recording", "video", "desktop"});
        return row;
      }
    }
  }
  row.user_id = user_id_from_media_path(row.file_path);
  row.org_id = org_id_from_media_path(row.file_path);
  row.structured_filename = structured_filename_from_name(file_name_text(path));
  row.description = "";
  row.tags = tags_to_json({recording ? "recording" : "screenshot"});
  return row;
}

}  // namespace

std::optional<std::string> org_id_from_media_path(std::string_view path) {
  return id_from_media_path(path, 1);
}

std::optional<std::string> user_id_from_media_path(std::string_view path) {
  return id_from_media_path(path, 2);
}

std::optional<std::string> structured_filename_from_name(std::string_view file_name) {
  const auto stem = file_stem(fs::path(std::string(file_name)));
  if (!stem) return std::nullopt;
  const auto pieces = split(*stem, '_');
  if (pieces.size() < 2) return std::nullopt;
  const auto date = std::find_if(pieces.begin(), pieces.end(), [](std::string_view p) {
    return p.size() == 8 && is_decimal_number(p);
  });
  if (date == pieces.end()) return std::nullopt;
  return fmt::format("{}/{}/{}/{}", pieces[0], pieces[1], day_of(*date), file_name);
}

void migrate_legacy_queue_file(db::Pool& pool, const fs::path& media_root) {
  const fs::path file = media_root / kLegacyQueueFile;
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !base::is_valid_utf8(text)) return;
  }
  auto items = parse_legacy_queue(text);
  if (!items) {
    console::errf("⚠️  UPLOAD: could not parse legacy queue JSON: {}", items.error().text());
    return;
  }
  std::size_t migrated = 0;
  for (const OldItem& item : *items) {
    if (!fs::exists(fs::path(item.file_path), ec)) continue;
    if (path_has_row(pool, item.file_path)) continue;
    const OldMeta meta = item.metadata.value_or(OldMeta{});
    LegacyItemRow row;
    row.file_path = item.file_path;
    row.file_type = item.file_type.empty() ? std::string("Unknown") : item.file_type;
    row.user_id = meta.user_id ? meta.user_id : user_id_from_media_path(item.file_path);
    row.structured_filename = meta.structured_filename;
    row.description = meta.description;
    row.tags = tags_to_json(meta.tags.value_or(std::vector<std::string>{}));
    row.app_name = meta.app_name;
    row.window_title = meta.window_title;
    (void)insert_legacy_item(pool, row);
    ++migrated;
  }
  if (migrated > 0)
    console::outf("📦 UPLOAD: migrated {} items from legacy upload_queue.json", migrated);
  fs::remove(file, ec);
}

void migrate_failed_uploads_folder(db::Pool& pool, const fs::path& media_root) {
  const fs::path folder = media_root / kLegacyFolder;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::size_t migrated = 0;
  list_folder(folder, [&](const fs::directory_entry& entry) {
    const std::string ext = lower_extension(entry.path());
    if (ext != "h264" && ext != "webp" && ext != "mp4" && ext != "png" && ext != "jpg") return;
    if (!is_plain_file(entry)) return;
    const std::string text = path_text(entry.path());
    if (path_has_row(pool, text)) return;
    const bool recording = ext == "mp4" || ext == "h264";
    FoundFileRow row;
    row.file_path = text;
    row.file_type = std::string(recording ? kRecordingType : kScreenshotType);
    row.user_id = user_id_from_media_path(text);
    row.org_id = org_id_from_media_path(text);
    row.structured_filename = structured_filename_from_name(file_name_text(entry.path()));
    row.tags = tags_to_json({recording ? "recording" : "screenshot"});
    (void)insert_failed_upload_file(pool, row);
    ++migrated;
  });
  if (migrated > 0) console::outf("📦 UPLOAD: migrated {} items from failed_uploads/", migrated);
}

void requeue_orphaned_media(db::Pool& pool, const fs::path& media_root) {
  std::size_t total = 0;
  for (std::string_view kind : {"screenshots", "recordings"}) {
    const fs::path top = media_root / kind;
    if (!is_plain_folder(top)) continue;
    std::vector<fs::path> stack{top};
    while (!stack.empty()) {
      const fs::path folder = std::move(stack.back());
      stack.pop_back();
      list_folder(folder, [&](const fs::directory_entry& entry) {
        std::error_code ec;
        const fs::file_type type = entry.symlink_status(ec).type();
        if (type == fs::file_type::directory) {
          stack.push_back(entry.path());
          return;
        }
        if (type != fs::file_type::regular) return;  // links and special files are not taken
        const std::string ext = lower_extension(entry.path());
        if (ext != "h264" && ext != "webp" && ext != "mp4" && ext != "png") return;
        if (still_being_written(entry)) return;
        const std::string text = path_text(entry.path());
        const std::optional<std::string> status = newest_status(pool, text);
        if (status == "pending" || status == "uploading" || status == "uploaded") return;
        if (status == "failed") {
          (void)requeue_failed(pool, text);
        } else {
          (void)insert_orphan(pool, orphan_row(entry.path(), ext == "h264" || ext == "mp4"));
        }
        ++total;
      });
    }
  }
  if (total > 0) console::outf("🔍 UPLOAD: recovered {} orphaned media files", total);
}

void run_upload_startup(db::Pool& pool, PendingCount& pending) {
  ensure_upload_queue_schema(pool);
  reset_in_flight_uploads(pool);
  expire_old_uploads(pool);
  (void)forget_vanished_uploads(pool);
  migrate_legacy_queue_file(pool, media_root());
  migrate_failed_uploads_folder(pool, media_root());
  requeue_orphaned_media(pool, media_root());
  const std::int64_t count = count_pending_uploads(pool);
  pending.store(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  console::outf("📤 UPLOAD: queue ready ({} items pending)", pending.load());
}

rt::Task<void> run_upload_processor(fs::path db_path, std::string base_url,
                                    std::shared_ptr<JobChannel> jobs,
                                    std::shared_ptr<PendingCount> pending) {
  // However the worker ends, producers are told at once that nobody takes their jobs.
  struct CloseOnEnd {
    JobChannel* jobs;
    ~CloseOnEnd() { jobs->close(); }
  } close_on_end{jobs.get()};

  auto open = [path = std::move(db_path)]() -> Result<std::unique_ptr<db::Pool>> {
    if (path.has_parent_path()) {
      if (auto dir = device::create_private_dir(path.parent_path()); !dir)
        return Err{std::move(dir).take_error()};
    }
    db::PoolOptions options;
    options.path = path;
    auto pool = db::Pool::open(std::move(options));
    if (!pool) return Err{std::move(pool).take_error().message};
    return std::move(pool).value();
  };
  auto pool = co_await on_blocking_pool(std::move(open));
  if (!pool) {
    console::errf("❌ UPLOAD: cannot open DB pool — queue disabled: {}", pool.error());
    co_return;
  }
  std::shared_ptr<db::Pool> db = std::move(pool).value();
  auto startup = [db, count = pending] {
    run_upload_startup(*db, *count);
    return ok_unit;
  };
  co_await on_blocking_pool(std::move(startup));

  UploadWorker worker(db, std::move(base_url), pending);
  co_await worker.run(*jobs);
}

}  // namespace vl::upload
