#include "db/sync_queries.h"

#include <fmt/format.h>

#include "db/query.h"
#include "db/whole_number.h"
#include "state/current_user.h"

namespace vl::db {

namespace {
constexpr std::string_view kLastSyncKey = "last_sync_timestamp";
}

Result<std::optional<std::int64_t>, DbError> get_last_sync_timestamp(Pool& pool,
                                                                     std::string_view user_id) {
  std::optional<std::string> stored;
  auto r = for_each_row(
      pool, "SELECT value FROM sync_metadata WHERE key = ? AND user_id = ?",
      [&](const Statement& row) -> Status<SqlError> {
        if (stored) return ok_unit;
        auto value = row.get_text("value");
        if (!value) return Err{std::move(value).take_error()};
        stored = std::move(value).value();
        return ok_unit;
      },
      kLastSyncKey, user_id);
  if (!r) return Err{DbError::driver(std::move(r).take_error())};
  if (!stored) return std::optional<std::int64_t>{};
  return parse_whole_number(*stored);
}

}  // namespace vl::db

namespace vl::db {

Status<DbError> set_last_sync_timestamp(Pool& pool, std::string_view user_id,
                                        std::int64_t timestamp) {
  std::string value = fmt::format("{}", timestamp);
  auto [stamp_user, stamp_org] = state::get_user_and_org_ids();
  return as_db(
      execute(pool,
              "INSERT INTO sync_metadata (key, user_id, org_id, value) VALUES (?, ?, ?, ?)\n"
              "ON CONFLICT(key, user_id) DO UPDATE SET value = excluded.value, org_id = "
              "excluded.org_id",
              kLastSyncKey, user_id, stamp_org, value));
}

Result<std::vector<ActivityInterval>, DbError> get_unsynced_intervals(Pool& pool,
                                                                      std::string_view user_id,
                                                                      std::int64_t after,
                                                                      std::int64_t limit) {
  auto rows = read_rows<ActivityIntervalRow>(
      pool,
      "SELECT * FROM activity_intervals\n"
      "WHERE user_id = ?\n"
      "AND synced_to_server = 0\n"
      "AND timestamp > ?\n"
      "AND session_id != ''          -- guard: never sync malformed rows\n"
      "AND session_id IS NOT NULL\n"
      "ORDER BY timestamp ASC LIMIT ?",
      user_id, after, limit);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  std::vector<ActivityInterval> out;
  out.reserve(rows->size());
  for (ActivityIntervalRow& row : *rows) out.push_back(interval_from_row(std::move(row)));
  return out;
}

Result<std::vector<BrowserEventData>, DbError> get_unsynced_browser_events(Pool& pool,
                                                                           std::string_view user_id,
                                                                           std::int64_t after,
                                                                           std::int64_t limit) {
  auto rows =
      read_rows<BrowserEvent>(pool,
                              "SELECT * FROM browser_events\n"
                              "WHERE user_id = ? AND synced_to_server = 0 AND timestamp > ?\n"
                              "ORDER BY timestamp ASC LIMIT ?",
                              user_id, after, limit);
  if (!rows) return Err{DbError::driver(std::move(rows).take_error())};
  std::vector<BrowserEventData> out;
  out.reserve(rows->size());
  for (BrowserEvent& row : *rows) out.push_back(browser_event_to_upload(std::move(row)));
  return out;
}

}  // namespace vl::db
