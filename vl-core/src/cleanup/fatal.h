#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace vl::cleanup {

// A fatal error: where it happened (file empty when unknown) and its message, if it
// carries a text.
struct FatalError {
  std::string file;
  std::uint32_t line = 0;
  std::optional<std::string> message;

  // "<message> (at <file>:<line>)", "Unknown panic" standing in for a missing message.
  std::string description() const;
};

// Limit for the emergency clean-up's own steps; past it the process ends regardless.
inline constexpr std::chrono::seconds kEmergencyWatchdog{10};

// Makes emergency_cleanup the handler of std::terminate (uncaught exceptions, exceptions
// leaving noexcept functions), for the whole process.
void install_panic_hook();

// Reports the error, ends the logger session, saves today's totals and ends the process with
// exit code 1. Waits for no other thread; if its own
// steps hang past the watchdog, the process ends anyway.
[[noreturn]] void emergency_cleanup(const FatalError& error,
                                    std::chrono::milliseconds watchdog = kEmergencyWatchdog);

// An internal failure the code does not handle: records where it was called from and ends
// the process through emergency_cleanup.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace vl::cleanup
