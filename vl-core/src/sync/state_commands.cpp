#include "sync/state_commands.h"

#include <fmt/format.h>

#include <utility>

#include "db/activity_queries.h"
#include "db/sync_queries.h"
#include "platform/local_time.h"
#include "state/current_user.h"

namespace vl::sync {

Result<std::string> store_activity_data(db::Pool* pool, db::ActivityIntervalData interval) {
  if (pool == nullptr) return Err{std::string(db::NoPool{}.message())};
  const db::ActivityInterval record =
      db::interval_from_upload(std::move(interval), platform::unix_seconds());
  if (auto stored = db::insert_interval(*pool, record); !stored)
    return Err{stored.error().display()};
  return std::string("Activity data stored successfully");
}

Result<std::string> reset_sync_state(db::Pool* pool) {
  if (pool == nullptr)
    return Err{fmt::format("❌ Failed to reset sync state: {}", db::NoPool{}.message())};
  const std::string user_id = state::get_user_and_org_ids().first;
  if (auto reset = db::set_last_sync_timestamp(*pool, user_id, 0); !reset)
    return Err{fmt::format("❌ Failed to reset sync state: {}", reset.error().display())};
  return std::string("✅ Sync state reset! Next sync will include all unsynced data.");
}

}  // namespace vl::sync
