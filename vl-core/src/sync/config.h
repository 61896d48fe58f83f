#pragma once

// The sync service's settings as the page sends them, and its statistics as it answers them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/error.h"
#include "json/record.h"
#include "json/value.h"

namespace vl::sync {

enum class AuthMethod { BearerToken, Cookie };

constexpr auto json_cases(json::Tag<AuthMethod>) {
  return json::cases(json::Case{"BearerToken", AuthMethod::BearerToken},
                     json::Case{"Cookie", AuthMethod::Cookie});
}

struct SyncConfig {
  std::string api_base_url;
  std::string api_endpoint;
  std::uint64_t sync_interval_minutes = 0;
  std::uint64_t batch_size = 0;
  std::uint32_t max_retries = 0;
  std::uint64_t retry_delay_seconds = 0;
  std::int64_t cleanup_days = 0;
  bool enabled = false;
  std::uint64_t parallel_uploads = 0;
  AuthMethod auth_method = AuthMethod::BearerToken;

  friend bool operator==(const SyncConfig&, const SyncConfig&) = default;
};

constexpr auto json_fields(json::Tag<SyncConfig>) {
  using R = SyncConfig;
  using json::field;
  return json::record("SyncConfig", field("api_base_url", &R::api_base_url),
                      field("api_endpoint", &R::api_endpoint),
                      field("sync_interval_minutes", &R::sync_interval_minutes),
                      field("batch_size", &R::batch_size).size_count(),
                      field("max_retries", &R::max_retries),
                      field("retry_delay_seconds", &R::retry_delay_seconds),
                      field("cleanup_days", &R::cleanup_days), field("enabled", &R::enabled),
                      field("parallel_uploads", &R::parallel_uploads).size_count(),
                      field("auth_method", &R::auth_method));
}

// Where the activity uploads go, under the service's base URL.
inline constexpr std::string_view kActivityUploadEndpoint =
    "/api/v1/logs/bulk-upload/desktop-activity";

// API_BASE_URL, else the development server's address; read afresh on every call.
std::string sync_api_base_url();

// The service's settings before anyone changes them: every 5 minutes, bearer token, enabled.
SyncConfig default_sync_config();

// Reads the argument `config` of update_sync_config (object or array shape).
Result<SyncConfig, json::JsonError> read_sync_config(const json::Value& value);

struct SyncStats {
  std::int64_t total_intervals = 0;
  std::int64_t total_browser_events = 0;
  std::int64_t total_sessions = 0;
  std::int64_t unsynced_intervals = 0;
  std::int64_t unsynced_browser_events = 0;
  std::int64_t unsynced_sessions = 0;
  std::optional<std::string> last_sync;  // RFC 3339, UTC
  bool is_online = false;
  bool is_syncing = false;
  std::int64_t sync_errors = 0;
  std::int64_t next_sync_in = 0;

  friend bool operator==(const SyncStats&, const SyncStats&) = default;
};

constexpr auto json_fields(json::Tag<SyncStats>) {
  using R = SyncStats;
  using json::field;
  return json::record("SyncStats", field("total_intervals", &R::total_intervals),
                      field("total_browser_events", &R::total_browser_events),
                      field("total_sessions", &R::total_sessions),
                      field("unsynced_intervals", &R::unsynced_intervals),
                      field("unsynced_browser_events", &R::unsynced_browser_events),
                      field("unsynced_sessions", &R::unsynced_sessions),
                      field("last_sync", &R::last_sync), field("is_online", &R::is_online),
                      field("is_syncing", &R::is_syncing), field("sync_errors", &R::sync_errors),
                      field("next_sync_in", &R::next_sync_in));
}

// The answer of get_sync_stats: the object, or null when there is no sync service.
std::string serialize_sync_stats(const std::optional<SyncStats>& stats);

}  // namespace vl::sync
