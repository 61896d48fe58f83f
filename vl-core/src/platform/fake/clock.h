#pragma once

#include <mutex>

#include "platform/clock.h"

namespace vl::platform {

// A clock that moves only when told, in a fixed UTC offset. While it lives it is the
// process's clock; the one before it comes back when it goes.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(UnixTime start = {1'700'000'000, 0}, int utc_offset_seconds = 0);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  UnixTime now() const override;
  std::chrono::steady_clock::time_point monotonic() const override;
  std::string local_date(std::int64_t unix_seconds) const override;
  int utc_offset_seconds(std::int64_t unix_seconds) const override;
  using Clock::local_date;
  using Clock::utc_offset_seconds;

  void set(UnixTime t);
  void advance(std::chrono::nanoseconds d);
  // Moves the wall time alone, as a machine that sleeps sees it: monotonic time stands.
  void advance_wall(std::chrono::nanoseconds d);
  void set_utc_offset(int seconds);

 private:
  mutable std::mutex mu_;
  UnixTime now_;
  std::chrono::steady_clock::time_point mono_;
  int offset_;
  const Clock* previous_;
};

}  // namespace vl::platform
