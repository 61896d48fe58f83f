#pragma once

// The process-wide media upload queue (UPLOAD_QUEUE): the sending end of the job channel and
// the count of waiting uploads, with the three producers that turn a finished media file
// into a job. The worker behind it runs on the "upload-bg" runtime.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upload/media_queue.h"
#include "upload/worker.h"

namespace vl::upload {

// The server when API_BASE_URL is unset.
inline constexpr std::string_view kDevelopmentBaseUrl = "http://localhost:5000";

class UploadQueue final : public MediaQueue {
 public:
  UploadQueue(std::shared_ptr<JobChannel> jobs, std::shared_ptr<PendingCount> pending_count);

  // The logged-in user's screenshot; dropped with a line when nobody is logged in.
  void enqueue_screenshot(std::string file_path, std::string file_name, std::string app_name,
                          std::string window_title) override;
  void enqueue_suspicious_screenshot(std::string file_path, std::string file_name,
                                     std::string app_name, std::string window_title,
                                     const std::vector<std::string>& patterns) override;
  // A recording chunk under the recorder's identity; dropped with a line when the video file
  // is missing. The metadata file is not queued.
  void enqueue_recording(std::string video_path, std::optional<std::string> metadata_path,
                         std::string_view org_id, std::string_view user_id,
                         std::string_view session_id) override;

  // Uploads waiting (informative: producers and the worker update it without a lock).
  std::size_t pending_count() const { return pending_count_->load(); }

 private:
  void hand_over(UploadJob job);

  std::shared_ptr<JobChannel> jobs_;
  std::shared_ptr<PendingCount> pending_count_;
};

// Creates the channel and the count and starts the worker on the "upload-bg" runtime,
// detached, on the given database file.
std::unique_ptr<UploadQueue> start_upload_processor(std::string base_url,
                                                    std::filesystem::path db_path);

// The creator of the process-wide queue: the base URL from API_BASE_URL, the main database
// file. Set it with set_upload_queue_creator before the queue is first used.
std::unique_ptr<MediaQueue> upload_queue_init();

}  // namespace vl::upload
