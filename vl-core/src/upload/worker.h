#pragma once

// The upload worker's loop: it wakes on every queued job and on every tick, and each wake-up
// ends in one upload cycle of at most kBatchSize files of the logged-in user.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "db/pool.h"
#include "rt/channel.h"
#include "rt/task.h"
#include "upload/api_client.h"
#include "upload/upload_queue.h"

namespace vl::upload {

using JobChannel = rt::Channel<UploadJob>;
using PendingCount = std::atomic<std::size_t>;

// The no-token line is printed at most once in this long.
inline constexpr std::chrono::seconds kTokenWarningEvery{300};
// The back-off grows by one step per failure since the last success, up to this many steps.
inline constexpr std::uint32_t kMaxBackoffSteps = 10;

class UploadWorker {
 public:
  // The pool is shared with the blocking steps in flight, which may outlive a worker ended by
  // the runtime's shutdown.
  UploadWorker(std::shared_ptr<db::Pool> pool, std::string base_url,
               std::shared_ptr<PendingCount> pending);

  // Turns until the channel is closed and drained, or until a cycle cannot go on (its HTTP
  // client cannot be made). The first tick is due at once.
  rt::Task<void> run(JobChannel& jobs);

  // One cycle: claims the user's oldest pending rows and uploads them one by one. An error
  // means the worker cannot go on.
  rt::Task<Status<>> run_upload_cycle();

  // Writes one job as a row; a job that cannot be written is dropped.
  rt::Task<void> insert_job(UploadJob job);

  std::uint32_t consecutive_failures() const { return consecutive_failures_; }
  // The back-off pause that ended the last cycle with rows; zero when it had none.
  std::chrono::milliseconds last_backoff() const { return last_backoff_; }

 private:
  // A row's upload and its bookkeeping; false when the row was skipped without an attempt.
  rt::Task<bool> upload_row(const ApiClient& api, const FetchedRow& row);
  void warn_no_token();

  std::shared_ptr<db::Pool> pool_;
  std::string base_url_;
  std::shared_ptr<PendingCount> pending_;
  std::optional<std::chrono::steady_clock::time_point> last_token_warning_;
  std::uint32_t consecutive_failures_ = 0;
  std::uint32_t uploaded_this_cycle_ = 0;
  std::chrono::milliseconds last_backoff_{0};
};

}  // namespace vl::upload
