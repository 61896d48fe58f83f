#include "state/cells.h"

#include <system_error>

#include "platform/console.h"
#include "platform/local_time.h"
#include "state/current_user.h"
#include "state/uuid.h"

namespace vl::state {

namespace {

std::string lock_error(const std::system_error& e) {
  return fmt::format("Failed to lock interval ID: {}", e.what());
}

}  // namespace

void init_global_state() {
  DAILY_TOTAL_SECONDS.get();
  DAILY_BREAK_SECONDS.get();
  TRACKED_DAY.get();
  LOGGED_IN.get();
  CURRENT_USER.get();
  BACKGROUND_THREADS.get();
  TIME_TRACKING_DATA.get();
  CURRENT_INTERVAL_ID.get();
  INTERVAL_ID_SET_AT.get();
  console::out("📊 Global state initialized successfully");
}

std::uint64_t get_daily_break_seconds() { return DAILY_BREAK_SECONDS->load(); }
void set_daily_break_seconds(std::uint64_t seconds) { DAILY_BREAK_SECONDS->store(seconds); }
void set_daily_total_seconds(std::uint64_t seconds) { DAILY_TOTAL_SECONDS->store(seconds); }

Result<std::string> get_or_create_interval_id(bool force) {
  try {
    auto id = CURRENT_INTERVAL_ID->lock();
    std::uint64_t now = platform::unix_seconds();
    std::uint64_t set_at = INTERVAL_ID_SET_AT->load();
    std::uint64_t elapsed = now >= set_at ? now - set_at : 0;
    if (force || elapsed >= 60 || !id->has_value()) {
      *id = new_uuid_v4();
      INTERVAL_ID_SET_AT->store(now);
      console::outf("📊 Generated new interval ID: {}", **id);
    }
    return **id;
  } catch (const std::system_error& e) {
    return Err{lock_error(e)};
  }
}

Status<> set_current_interval_id(std::string id) {
  try {
    auto cell = CURRENT_INTERVAL_ID->lock();
    *cell = std::move(id);
    INTERVAL_ID_SET_AT->store(platform::unix_seconds());
    console::outf("📊 Set current interval ID: {}", **cell);
    return ok_unit;
  } catch (const std::system_error& e) {
    return Err{lock_error(e)};
  }
}

Status<> clear_current_interval_id() {
  try {
    auto cell = CURRENT_INTERVAL_ID->lock();
    cell->reset();
    INTERVAL_ID_SET_AT->store(0);
    console::out("📊 Cleared current interval ID");
    return ok_unit;
  } catch (const std::system_error& e) {
    return Err{lock_error(e)};
  }
}

}  // namespace vl::state
