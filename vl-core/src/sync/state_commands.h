#pragma once

// Local sync state changed at the page's request: an interval stored as new and unsynced, and
// the last-sync bound set back to the start.

#include <string>

#include "base/result.h"
#include "db/activity_interval.h"
#include "db/pool.h"

namespace vl::sync {

// Stores an interval handed over in upload form as a new unsynced one (an id already stored
// keeps its row): "Activity data stored successfully", or the database error's text.
Result<std::string> store_activity_data(db::Pool* pool, db::ActivityIntervalData interval);

// Sets the logged-in user's last-sync bound to 0, so the next pass starts from the oldest
// unsynced row: a success text, or "❌ Failed to reset sync state: {}".
Result<std::string> reset_sync_state(db::Pool* pool);

}  // namespace vl::sync
