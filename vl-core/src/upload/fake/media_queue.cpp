#include "upload/fake/media_queue.h"

namespace vl::upload {

FakeMediaQueue::FakeMediaQueue() : previous_(&upload_queue()) { install_upload_queue(this); }

FakeMediaQueue::~FakeMediaQueue() {
  if (&upload_queue() == this) install_upload_queue(previous_);
}

void FakeMediaQueue::enqueue_screenshot(std::string file_path, std::string file_name,
                                        std::string app_name, std::string window_title) {
  add({Kind::Screenshot,
       std::move(file_path),
       std::move(file_name),
       std::move(app_name),
       std::move(window_title),
       {},
       std::nullopt,
       {},
       {},
       {}});
}

void FakeMediaQueue::enqueue_suspicious_screenshot(std::string file_path, std::string file_name,
                                                   std::string app_name, std::string window_title,
                                                   const std::vector<std::string>& patterns) {
  add({Kind::SuspiciousScreenshot,
       std::move(file_path),
       std::move(file_name),
       std::move(app_name),
       std::move(window_title),
       patterns,
       std::nullopt,
       {},
       {},
       {}});
}

void FakeMediaQueue::enqueue_recording(std::string video_path,
                                       std::optional<std::string> metadata_path,
                                       std::string_view org_id, std::string_view user_id,
                                       std::string_view session_id) {
  add({Kind::Recording,
       std::move(video_path),
       {},
       {},
       {},
       {},
       std::move(metadata_path),
       std::string(org_id),
       std::string(user_id),
       std::string(session_id)});
}

void FakeMediaQueue::add(Job job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

std::vector<FakeMediaQueue::Job> FakeMediaQueue::jobs() const {
  std::lock_guard lock(mu_);
  return jobs_;
}

std::vector<FakeMediaQueue::Job> FakeMediaQueue::wait_for(std::size_t count,
                                                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
  return jobs_;
}

}  // namespace vl::upload
