#include "tracking/break_state.h"

#include <algorithm>
#include <system_error>

#include "platform/clock.h"
#include "platform/console.h"
#include "state/cells.h"
#include "tracking/services.h"

namespace vl::tracking {

namespace {

// Runs `empty` on the cell's value under its lock; skipped when the lock cannot be taken.
template <typename Cell, typename F>
void under_lock(Cell& cell, F empty) {
  try {
    auto value = cell->lock();
    empty(*value);
  } catch (const std::system_error&) {
  }
}

}  // namespace

bool is_on_break() { return state::BREAK_ACTIVE.load(); }

void clear_break_state() {
  state::BREAK_ACTIVE.store(false);
  BREAK_STARTED_AT.store(0);
  BREAK_INTENDED_SECONDS.store(0);
  under_lock(CURRENT_BREAK_TYPE, [](std::string& type) { type.clear(); });
  under_lock(CURRENT_BREAK_REASON, [](std::optional<std::string>& reason) { reason.reset(); });
  under_lock(BREAK_DB_ID, [](std::string& id) { id.clear(); });
  report_tracking_state();
  console::out("🧹 NATIVE: Break atomics cleared (DB row preserved)");
}

std::uint64_t break_elapsed_seconds() {
  if (!state::BREAK_ACTIVE.load()) return 0;
  const std::uint64_t start = BREAK_STARTED_AT.load();
  const std::uint64_t intended = BREAK_INTENDED_SECONDS.load();
  if (start == 0 || intended == 0) return 0;
  const std::int64_t now = platform::clock().now().seconds;
  if (now < 0) return 0;
  const auto now_seconds = static_cast<std::uint64_t>(now);
  const std::uint64_t elapsed = now_seconds > start ? now_seconds - start : 0;
  return std::min(elapsed, intended);
}

void pause_for_break() {
  state::TRACKING_PAUSED.store(true);
  if (state::RECORDING_ACTIVE.load()) {
    state::RECORDING_PAUSED.store(true);
    services().stop_current_chunk();
    console::out("⏸️ Screen recording paused");
  }
  report_tracking_state();
  console::out("⏸️ Tracking activities paused for break");
}

void resume_after_break() {
  state::TRACKING_PAUSED.store(false);
  if (state::RECORDING_ACTIVE.load()) {
    if (state::RECORDING_PAUSED.load()) services().start_new_chunk();
    state::RECORDING_PAUSED.store(false);
    console::out("▶️ Screen recording resumed");
  }
  report_tracking_state();
  console::out("▶️ Tracking activities resumed after break");
}

void report_tracking_state() {
  state::TRACKING_REPORTED.store(state::TRACKING_ACTIVE.load() && !state::TRACKING_PAUSED.load() &&
                                 !state::BREAK_ACTIVE.load());
}

}  // namespace vl::tracking
