#pragma once

// What the tray tests share: turning the GTK loop until something holds, and a quit whose
// shutdown has nothing to stop and runs on short periods.

#include <chrono>
#include <functional>

#include "commands/shutdown.h"
#include "state/periods.h"
#include "testing/main_context.h"

namespace vl::tray {

// Turns the default main context until `done` holds or the time is up.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return vl::testing::turn_main_context_until(done, limit);
}

// The shutdown steps stand in for tracking, totals and logger; the limits leave room for a
// loaded machine.
struct QuickShutdown {
  static state::Periods periods() {
    state::Periods generous = state::fast_periods();
    generous.graceful_shutdown_limit = std::chrono::seconds(20);
    generous.shutdown_sync_wait = std::chrono::seconds(5);
    return generous;
  }
  commands::ScopedShutdownSteps steps{
      {.stop_tracking = {}, .save_daily_totals = {}, .end_session = [] {}}};
  state::ScopedPeriods scoped_periods{periods()};
};

}  // namespace vl::tray
