#include "platform/fake/clock.h"

#include <ctime>

namespace vl::platform {

FakeClock::FakeClock(UnixTime start, int utc_offset_seconds)
    : now_(start),
      mono_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      offset_(utc_offset_seconds),
      previous_(&clock()) {
  install_clock(this);
}

FakeClock::~FakeClock() {
  if (&clock() == this) install_clock(previous_);
}

UnixTime FakeClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

std::chrono::steady_clock::time_point FakeClock::monotonic() const {
  std::lock_guard lock(mu_);
  return mono_;
}

std::string FakeClock::local_date(std::int64_t unix_seconds) const {
  std::time_t t = static_cast<std::time_t>(unix_seconds + utc_offset_seconds(unix_seconds));
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

int FakeClock::utc_offset_seconds(std::int64_t) const {
  std::lock_guard lock(mu_);
  return offset_;
}

void FakeClock::advance_wall(std::chrono::nanoseconds d) {
  std::lock_guard lock(mu_);
  const auto total = std::chrono::seconds(now_.seconds) + std::chrono::nanoseconds(now_.nanos) + d;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(total);
  now_.seconds = seconds.count();
  now_.nanos = static_cast<decltype(now_.nanos)>((total - seconds).count());
}

void FakeClock::set(UnixTime t) {
  std::lock_guard lock(mu_);
  if (t.seconds > now_.seconds || (t.seconds == now_.seconds && t.nanos > now_.nanos)) {
    mono_ += std::chrono::seconds(t.seconds - now_.seconds) +
             std::chrono::nanoseconds(static_cast<std::int64_t>(t.nanos) - now_.nanos);
  }
  now_ = t;
}

void FakeClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(mu_);
  auto total = std::chrono::nanoseconds(now_.nanos) + d;
  now_.seconds += std::chrono::duration_cast<std::chrono::seconds>(total).count();
  auto rem = total % std::chrono::seconds(1);
  if (rem.count() < 0) {
    rem += std::chrono::seconds(1);
    now_.seconds -= 1;
  }
  now_.nanos = static_cast<std::uint32_t>(rem.count());
  // Wall time may be set back; the monotonic instant never goes back.
  if (d > std::chrono::nanoseconds::zero()) mono_ += d;
}

void FakeClock::set_utc_offset(int seconds) {
  std::lock_guard lock(mu_);
  offset_ = seconds;
}

}  // namespace vl::platform
