#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/activity_interval.h"
#include "db/browser_event.h"
#include "db/error.h"
#include "db/pool.h"

namespace vl::db {

// The user's last-sync mark (Unix seconds); nothing when there is none or the stored text is not
// a whole number.
Result<std::optional<std::int64_t>, DbError> get_last_sync_timestamp(Pool& pool,
                                                                     std::string_view user_id);

// Writes the user's last-sync mark, stamped with the organisation of whoever is logged in.
Status<DbError> set_last_sync_timestamp(Pool& pool, std::string_view user_id,
                                        std::int64_t timestamp);

// The user's intervals not yet uploaded that are strictly later than `after` and belong to a
// session, oldest first, at most `limit` of them (a negative limit: all).
Result<std::vector<ActivityInterval>, DbError> get_unsynced_intervals(Pool& pool,
                                                                      std::string_view user_id,
                                                                      std::int64_t after,
                                                                      std::int64_t limit);

// The user's browser visits not yet uploaded that are strictly later than `after`, oldest
// first, at most `limit` of them, in upload form.
Result<std::vector<BrowserEventData>, DbError> get_unsynced_browser_events(Pool& pool,
                                                                           std::string_view user_id,
                                                                           std::int64_t after,
                                                                           std::int64_t limit);

}  // namespace vl::db
