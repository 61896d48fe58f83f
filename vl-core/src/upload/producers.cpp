#include "upload/producers.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "base/utf8.h"
#include "cleanup/fatal.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/local_time.h"
#include "rt/runtime.h"
#include "state/current_user.h"
#include "upload/startup.h"

namespace vl::upload {

namespace {

struct Identity {
  std::string user_id, org_id;
};

std::optional<Identity> logged_in_identity() {
  auto user = state::get_current_user();
  if (!user || !*user) return std::nullopt;
  return Identity{fmt::format("{}", (*user)->user_id), fmt::format("{}", (*user)->organisation_id)};
}

std::string today() { return platform::local_day(platform::clock().now().seconds); }

std::string join(const std::vector<std::string>& texts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += sep;
    out += texts[i];
  }
  return out;
}

// The chunk's time stamp "YYYYMMDD_HHMMSS" and day "YYYY-MM-DD", read from a recorder's file
// name (org_user_session_date_time_screen.h264); nothing when the name does not carry them.
std::optional<std::pair<std::string, std::string>> chunk_time(std::string_view file_name) {
  std::vector<std::string_view> parts;
  for (std::string_view rest = file_name;;) {
    const std::size_t at = rest.find('_');
    parts.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  if (parts.size() <= 4) return std::nullopt;
  const std::string_view date = parts[3];
  if (date.size() < 8 ||
      !std::all_of(date.begin(), date.begin() + 8, [](unsigned char c) { return c < 0x80; }))
    return std::nullopt;
  return std::pair{
      fmt::format("{}_{}", parts[3], parts[4]),
      fmt::format("{}-{}-{}", date.substr(0, 4), date.substr(4, 2), date.substr(6, 2))};
}

}  // namespace

UploadQueue::UploadQueue(std::shared_ptr<JobChannel> jobs,
                         std::shared_ptr<PendingCount> pending_count)
    : jobs_(std::move(jobs)), pending_count_(std::move(pending_count)) {}

void UploadQueue::hand_over(UploadJob job) {
  (void)jobs_->send(std::move(job));  // refused only once the worker has ended
  pending_count_->fetch_add(1);
}

void UploadQueue::enqueue_screenshot(std::string file_path, std::string file_name,
                                     std::string app_name, std::string window_title) {
  const auto who = logged_in_identity();
  if (!who) {
    console::errf("❌ UPLOAD: No user context for screenshot — dropping {}", file_path);
    return;
  }
  UploadJob job;
  job.structured_filename =
      fmt::format("{}/{}/{}/{}", who->org_id, who->user_id, today(), file_name);
  job.description = fmt::format("Screenshot - {} - {}", app_name, window_title);
  job.tags = tags_to_json({"screenshot", "desktop"});
  job.file_path = std::move(file_path);
  job.file_type = std::string(kScreenshotType);
  job.user_id = who->user_id;
  job.org_id = who->org_id;
  job.app_name = std::move(app_name);
  job.window_title = std::move(window_title);
  hand_over(std::move(job));
}

void UploadQueue::enqueue_suspicious_screenshot(std::string file_path, std::string file_name,
                                                std::string app_name, std::string window_title,
                                                const std::vector<std::string>& patterns) {
  const auto who = logged_in_identity();
  if (!who) {
    console::errf("❌ UPLOAD: No user context for suspicious screenshot — dropping {}", file_path);
    return;
  }
  std::vector<std::string> tags{"screenshot", "desktop", "suspicious_activity"};
  tags.insert(tags.end(), patterns.begin(), patterns.end());
  UploadJob job;
  job.structured_filename =
      fmt::format("{}/{}/{}/suspicious/{}", who->org_id, who->user_id, today(), file_name);
  job.description = fmt::format("Suspicious Activity Screenshot - [{}] - {} - {}",
                                join(patterns, ", "), app_name, window_title);
  job.tags = tags_to_json(tags);
  job.file_path = std::move(file_path);
  job.file_type = std::string(kScreenshotType);
  job.user_id = who->user_id;
  job.org_id = who->org_id;
  job.app_name = std::move(app_name);
  job.window_title = std::move(window_title);
  hand_over(std::move(job));
}

void UploadQueue::enqueue_recording(std::string video_path, std::optional<std::string>,
                                    std::string_view org_id, std::string_view user_id,
                                    std::string_view session_id) {
  struct stat st {};
  if (::stat(video_path.c_str(), &st) != 0) {
    console::errf("❌ UPLOAD: video not found — dropping {}", video_path);
    return;
  }
  std::string name = std::filesystem::path(video_path).filename().native();
  if (!base::is_valid_utf8(name)) name.clear();
  auto when = chunk_time(name);
  if (!when) {
    const platform::UnixTime now = platform::clock().now();
    when = std::pair{platform::local_compact_stamp(now), today()};
  }
  const std::string recording_name =
      fmt::format("{}_{}_{}_{}_recording.h264", org_id, user_id, session_id, when->first);
  UploadJob job;
  job.file_path = std::move(video_path);
  job.file_type = std::string(kRecordingType);
  job.user_id = std::string(user_id);
  job.org_id = std::string(org_id);
  job.session_id = std::string(session_id);
  job.structured_filename =
      fmt::format("{}/{}/{}/{}", org_id, user_id, when->second, recording_name);
  job.description = fmt::format("Screen recording - Session {}", session_id);
  job.tags = tags_to_json({"recording", "video", "desktop"});
  hand_over(std::move(job));
}

std::unique_ptr<UploadQueue> start_upload_processor(std::string base_url,
                                                    std::filesystem::path db_path) {
  auto jobs = std::make_shared<JobChannel>();
  auto pending = std::make_shared<PendingCount>(0);
  rt::spawn(rt::upload(),
            run_upload_processor(std::move(db_path), std::move(base_url), jobs, pending));
  return std::make_unique<UploadQueue>(std::move(jobs), std::move(pending));
}

std::unique_ptr<MediaQueue> upload_queue_init() {
  const std::string base_url =
      platform::env().get("API_BASE_URL").value_or(std::string(kDevelopmentBaseUrl));
  console::outf("📤 Initializing upload queue with API: {}", base_url);
  auto db_path = upload_db_path();
  if (!db_path)
    cleanup::fatal(fmt::format("Cannot resolve app data directory: {}", db_path.error()));
  auto queue = start_upload_processor(base_url, std::move(db_path).value());
  console::out("📤 Upload processor started");
  return queue;
}

}  // namespace vl::upload
