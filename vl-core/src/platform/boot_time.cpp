#include "platform/boot_time.h"

#include <time.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vl::platform {
namespace {

std::optional<std::uint64_t> read_btime(const std::filesystem::path& stat_file) {
  std::ifstream file(stat_file);
  std::string line;
  while (std::getline(file, line)) {
    constexpr std::string_view kKey = "btime ";
    if (!line.starts_with(kKey)) continue;
    std::string_view digits = std::string_view(line).substr(kKey.size());
    while (digits.starts_with(' ')) digits.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end == digits.data() || value == 0) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::uint64_t seconds_since_boot() {
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec);
}

}  // namespace

std::uint64_t system_boot_time(const std::filesystem::path& proc_root) {
  if (auto btime = read_btime(proc_root / "stat")) return *btime;
  const std::int64_t now = clock().now().seconds;
  if (now <= 0) return 0;
  const std::uint64_t up = seconds_since_boot();
  const auto wall = static_cast<std::uint64_t>(now);
  return up > wall ? 0 : wall - up;
}

}  // namespace vl::platform
