#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vl::platform {

// Wall-clock time as Unix seconds and the nanoseconds within that second.
struct UnixTime {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  double as_double() const { return static_cast<double>(seconds) + nanos / 1e9; }
  std::int64_t millis() const { return seconds * 1000 + nanos / 1'000'000; }
  friend bool operator==(const UnixTime&, const UnixTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual UnixTime now() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic() const = 0;
  // The local calendar date of a Unix time, "%Y-%m-%d".
  virtual std::string local_date(std::int64_t unix_seconds) const = 0;
  // Seconds east of UTC of local time at a Unix time.
  virtual int utc_offset_seconds(std::int64_t unix_seconds) const = 0;

  std::string local_date() const { return local_date(now().seconds); }
  int utc_offset_seconds() const { return utc_offset_seconds(now().seconds); }
};

// The system's clock and time zone.
class SystemClock final : public Clock {
 public:
  UnixTime now() const override;
  std::chrono::steady_clock::time_point monotonic() const override;
  std::string local_date(std::int64_t unix_seconds) const override;
  int utc_offset_seconds(std::int64_t unix_seconds) const override;
  using Clock::local_date;
  using Clock::utc_offset_seconds;
};

// The clock the process uses: the system clock unless a test installed another
// (see fake/clock.h).
const Clock& clock();
void install_clock(const Clock* clock);  // nullptr restores the system clock

}  // namespace vl::platform
