#pragma once

// The hand-over of finished media files (screenshots, recording chunks) to the upload
// queue. The capture code calls the three enqueue functions; the upload worker's module
// supplies the process-wide queue behind them.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::upload {

// Takes a job and returns at once: never waits, never fails towards the caller, never
// touches the file. Callable from any thread.
class MediaQueue {
 public:
  virtual ~MediaQueue() = default;
  // A timed screenshot; `file_name` is the file's own name.
  virtual void enqueue_screenshot(std::string file_path, std::string file_name,
                                  std::string app_name, std::string window_title) = 0;
  // A screenshot taken because unusual input patterns were found.
  virtual void enqueue_suspicious_screenshot(std::string file_path, std::string file_name,
                                             std::string app_name, std::string window_title,
                                             const std::vector<std::string>& patterns) = 0;
  // One video file of a recording chunk, with its metadata file when that exists.
  virtual void enqueue_recording(std::string video_path, std::optional<std::string> metadata_path,
                                 std::string_view org_id, std::string_view user_id,
                                 std::string_view session_id) = 0;
};

// Where media files are kept: VL_MEDIA_DIR when set, else the folder "generated" of the
// current directory. Read afresh at every call.
std::filesystem::path media_root();

// How the process-wide queue (UPLOAD_QUEUE) is made. The upload worker's module sets it
// before the queue is first used; without one the queue only reports each file it was handed.
using MediaQueueCreator = std::function<std::unique_ptr<MediaQueue>()>;
void set_upload_queue_creator(MediaQueueCreator creator);

// Creates the process-wide queue when it does not exist yet (once, at start-up).
void init_upload_queue();

// The queue the enqueue functions use: one a test installed (see fake/media_queue.h),
// else the process-wide queue, created on first use.
MediaQueue& upload_queue();
void install_upload_queue(MediaQueue* queue);  // nullptr restores the process-wide queue

void enqueue_screenshot(std::string file_path, std::string file_name, std::string app_name,
                        std::string window_title);
void enqueue_suspicious_screenshot(std::string file_path, std::string file_name,
                                   std::string app_name, std::string window_title,
                                   const std::vector<std::string>& patterns);
void enqueue_recording(std::string video_path, std::optional<std::string> metadata_path,
                       std::string_view org_id, std::string_view user_id,
                       std::string_view session_id);

}  // namespace vl::upload
