#pragma once

// The archive's bookkeeping file sync_status.json: per logger session, when it was synced and
// whether its summary has been archived.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "json/error.h"
#include "json/record.h"

namespace vl::activity::logger {

struct SessionSyncInfo {
  std::int64_t synced_at = 0;
  bool archived = false;
  std::uint64_t intervals_count = 0;
  std::uint64_t browser_events_count = 0;

  friend bool operator==(const SessionSyncInfo&, const SessionSyncInfo&) = default;
};

constexpr auto json_fields(json::Tag<SessionSyncInfo>) {
  using R = SessionSyncInfo;
  using json::field;
  return json::record("SessionSyncInfo", field("synced_at", &R::synced_at),
                      field("archived", &R::archived),
                      field("intervals_count", &R::intervals_count),
                      field("browser_events_count", &R::browser_events_count));
}

struct SyncStatus {
  std::unordered_map<std::string, SessionSyncInfo> synced_sessions;  // by session id

  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

constexpr auto json_fields(json::Tag<SyncStatus>) {
  return json::record("SyncStatus", json::field("synced_sessions", &SyncStatus::synced_sessions));
}

// The file's text: indented by two spaces, no final line break.
std::string render_sync_status(const SyncStatus& status);
Result<SyncStatus, json::JsonError> parse_sync_status(std::string_view text);

// A missing file reads as an empty status; an unreadable or malformed one is an error.
Result<SyncStatus> read_sync_status(const std::filesystem::path& file);

// Replaces the file whole: the text goes to a temporary file beside it, which is flushed to
// disk and then renamed over the file, so a crash leaves the old or the new content.
Status<> write_sync_status(const std::filesystem::path& file, const SyncStatus& status);

}  // namespace vl::activity::logger
