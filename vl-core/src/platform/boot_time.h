#pragma once

#include <cstdint>
#include <filesystem>

namespace vl::platform {

// The time the computer started, in Unix seconds: the kernel's boot time ("btime" in
// <proc_root>/stat), the same at every call. Where that cannot be read, the clock's time less
// the time since boot (suspend included), which moves by up to a second between calls; 0
// when that falls before the epoch. Never fails.
std::uint64_t system_boot_time(const std::filesystem::path& proc_root = "/proc");

}  // namespace vl::platform
