#include "state/tracked_thread.h"

namespace vl::state {

bool TrackedThread::wait_until(std::chrono::steady_clock::time_point deadline) const {
  if (!finished_ || !thread_.joinable()) return true;
  std::unique_lock lock(finished_->mu);
  return finished_->cv.wait_until(lock, deadline, [&] { return finished_->done; });
}

}  // namespace vl::state
