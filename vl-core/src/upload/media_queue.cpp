#include "upload/media_queue.h"

#include <atomic>
#include <mutex>

#include "platform/console.h"
#include "platform/env.h"

namespace vl::upload {

namespace {

// Stands in while no upload worker supplies the queue: says which file stays behind.
class UnservedQueue final : public MediaQueue {
 public:
  void enqueue_screenshot(std::string file_path, std::string, std::string, std::string) override {
    report(file_path);
  }
  void enqueue_suspicious_screenshot(std::string file_path, std::string, std::string, std::string,
                                     const std::vector<std::string>&) override {
    report(file_path);
  }
  void enqueue_recording(std::string video_path, std::optional<std::string>, std::string_view,
                         std::string_view, std::string_view) override {
    report(video_path);
  }

 private:
  static void report(const std::string& path) {
    console::errf("⚠️ UPLOAD: no upload queue — {} stays on disk", path);
  }
};

std::mutex creator_mu;
MediaQueueCreator creator;
std::atomic<MediaQueue*> installed{nullptr};

MediaQueue& process_queue() {
  // Built once and never destroyed: capture threads may still hand over files at exit.
  static MediaQueue* const queue = [] {
    MediaQueueCreator make;
    {
      std::lock_guard lock(creator_mu);
      make = creator;
    }
    std::unique_ptr<MediaQueue> made = make ? make() : nullptr;
    if (!made) made = std::make_unique<UnservedQueue>();
    return made.release();
  }();
  return *queue;
}

}  // namespace

std::filesystem::path media_root() {
  if (auto dir = platform::env().get("VL_MEDIA_DIR")) return std::filesystem::path(*dir);
  return std::filesystem::path("generated");
}

void set_upload_queue_creator(MediaQueueCreator c) {
  std::lock_guard lock(creator_mu);
  creator = std::move(c);
}

void init_upload_queue() { process_queue(); }

MediaQueue& upload_queue() {
  if (MediaQueue* q = installed.load(std::memory_order_acquire)) return *q;
  return process_queue();
}

void install_upload_queue(MediaQueue* queue) { installed.store(queue, std::memory_order_release); }

void enqueue_screenshot(std::string file_path, std::string file_name, std::string app_name,
                        std::string window_title) {
  upload_queue().enqueue_screenshot(std::move(file_path), std::move(file_name), std::move(app_name),
                                    std::move(window_title));
}

void enqueue_suspicious_screenshot(std::string file_path, std::string file_name,
                                   std::string app_name, std::string window_title,
                                   const std::vector<std::string>& patterns) {
  upload_queue().enqueue_suspicious_screenshot(std::move(file_path), std::move(file_name),
                                               std::move(app_name), std::move(window_title),
                                               patterns);
}

void enqueue_recording(std::string video_path, std::optional<std::string> metadata_path,
                       std::string_view org_id, std::string_view user_id,
                       std::string_view session_id) {
  upload_queue().enqueue_recording(std::move(video_path), std::move(metadata_path), org_id, user_id,
                                   session_id);
}

}  // namespace vl::upload
