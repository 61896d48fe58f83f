#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "upload/media_queue.h"

namespace vl::upload {

// Records every job it is handed. While it lives it is the queue the enqueue functions use;
// the one before it comes back when it goes.
class FakeMediaQueue final : public MediaQueue {
 public:
  enum class Kind { Screenshot, SuspiciousScreenshot, Recording };

  struct Job {
    Kind kind;
    std::string file_path;  // the video file for a recording
    std::string file_name;
    std::string app_name;
    std::string window_title;
    std::vector<std::string> patterns;
    std::optional<std::string> metadata_path;
    std::string org_id, user_id, session_id;
  };

  FakeMediaQueue();
  ~FakeMediaQueue() override;
  FakeMediaQueue(const FakeMediaQueue&) = delete;
  FakeMediaQueue& operator=(const FakeMediaQueue&) = delete;

  void enqueue_screenshot(std::string file_path, std::string file_name, std::string app_name,
                          std::string window_title) override;
  void enqueue_suspicious_screenshot(std::string file_path, std::string file_name,
                                     std::string app_name, std::string window_title,
                                     const std::vector<std::string>& patterns) override;
  void enqueue_recording(std::string video_path, std::optional<std::string> metadata_path,
                         std::string_view org_id, std::string_view user_id,
                         std::string_view session_id) override;

  std::vector<Job> jobs() const;
  // Waits until at least `count` jobs arrived or the time is up; answers the jobs then.
  std::vector<Job> wait_for(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void add(Job job);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Job> jobs_;
  MediaQueue* previous_;
};

}  // namespace vl::upload
