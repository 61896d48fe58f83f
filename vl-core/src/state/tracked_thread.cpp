#include "state/tracked_thread.h"

#include <thread>

namespace vl::state {

bool TrackedThread::wait_until(std::chrono::steady_clock::time_point deadline) const {
  if (!finished_ || !thread_.joinable()) return true;
  std::unique_lock lock(finished_->mu);
  return finished_->cv.wait_until(lock, deadline, [&] { return finished_->done; });
}

JoinCount join_until(std::vector<TrackedThread>& threads,
                     std::chrono::steady_clock::time_point deadline) {
  JoinCount count;
  for (auto& t : threads) t.request_stop();
  for (auto& t : threads) {
    if (!t.joinable()) continue;
    const bool own = t.get_id() == std::this_thread::get_id();
    if (own || !t.wait_until(deadline)) {
      count.timed_out = count.timed_out || !own;
      t.detach();
      ++count.detached;
      continue;
    }
    t.join();
    ++count.joined;
  }
  return count;
}

}  // namespace vl::state
