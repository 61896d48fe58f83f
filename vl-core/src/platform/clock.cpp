#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace vl::platform {

UnixTime SystemClock::now() const {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

std::chrono::steady_clock::time_point SystemClock::monotonic() const {
  return std::chrono::steady_clock::now();
}

std::string SystemClock::local_date(std::int64_t unix_seconds) const {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

int SystemClock::utc_offset_seconds(std::int64_t unix_seconds) const {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

namespace {
const SystemClock system_clock_instance;
std::atomic<const Clock*> installed_clock{nullptr};
}  // namespace

const Clock& clock() {
  const Clock* c = installed_clock.load(std::memory_order_acquire);
  return c ? *c : system_clock_instance;
}

void install_clock(const Clock* c) { installed_clock.store(c, std::memory_order_release); }

}  // namespace vl::platform
