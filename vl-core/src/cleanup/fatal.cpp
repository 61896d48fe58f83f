#include "cleanup/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "cleanup/exit.h"
#include "cleanup/services.h"
#include "platform/console.h"
#include "state/cells.h"

namespace vl::cleanup {

namespace {

[[noreturn]] void end_process() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

void start_watchdog(std::chrono::milliseconds limit) {
  try {
    std::thread([limit] {
      std::this_thread::sleep_for(limit);
      end_process();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: go on without the limit.
  }
}

[[noreturn]] void on_terminate() {
  FatalError error;
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      error.message = e.what();
    } catch (const std::string& s) {
      error.message = s;
    } catch (const char* s) {
      if (s) error.message = s;
    } catch (...) {
    }
  }
  emergency_cleanup(error);
}

}  // namespace

std::string FatalError::description() const {
  std::string_view text = message ? std::string_view(*message) : "Unknown panic";
  if (file.empty()) return std::string(text);
  return fmt::format("{} (at {}:{})", text, file, line);
}

void install_panic_hook() { std::set_terminate(on_terminate); }

void emergency_cleanup(const FatalError& error, std::chrono::milliseconds watchdog) {
  // Only the first failing thread cleans up. A fatal error inside the clean-up itself ends
  // the process at once; another thread failing meanwhile waits for the end.
  static std::atomic<std::thread::id> owner{};
  std::thread::id expected{};
  if (!owner.compare_exchange_strong(expected, std::this_thread::get_id())) {
    if (expected == std::this_thread::get_id()) end_process();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  start_watchdog(watchdog);

  console::errf("❌ Application panicked: {}", error.description());
  if (!error.file.empty())
    console::errf("📍 Panic occurred in file '{}' at line {}", error.file, error.line);
  console::errf("💥 Panic message: {}", error.message.value_or("Unknown panic"));
  console::out("🚨 Performing emergency cleanup...");

  state::APP_EXITING = true;
  state::TRACKING_ACTIVE = false;

  run_exit_step(ExitStep::EndSessionSafely);
  run_exit_step(ExitStep::SaveTimeTracking);

  console::out("✅ Emergency cleanup completed");

  end_process();
}

void fatal(std::string_view message, std::source_location where) {
  emergency_cleanup(FatalError{where.file_name(), static_cast<std::uint32_t>(where.line()),
                               std::string(message)});
}

}  // namespace vl::cleanup
