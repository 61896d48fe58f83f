#include "sync/config.h"

#include "device/mode.h"
#include "platform/env.h"

namespace vl::sync {

std::string sync_api_base_url() {
  return platform::env().get("API_BASE_URL").value_or(std::string(device::kDevelopmentApiBaseUrl));
}

SyncConfig default_sync_config() {
  SyncConfig c;
  c.api_base_url = sync_api_base_url();
  c.api_endpoint = std::string(kActivityUploadEndpoint);
  c.sync_interval_minutes = 5;
  c.batch_size = 50;
  c.max_retries = 3;
  c.retry_delay_seconds = 5;
  c.cleanup_days = 30;
  c.enabled = true;
  c.parallel_uploads = 1;
  c.auth_method = AuthMethod::BearerToken;
  return c;
}

Result<SyncConfig, json::JsonError> read_sync_config(const json::Value& value) {
  return json::read_json_value<SyncConfig>(value);
}

std::string serialize_sync_stats(const std::optional<SyncStats>& stats) {
  return json::write_json(stats);
}

}  // namespace vl::sync
