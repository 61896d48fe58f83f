#include "sync/config.h"

namespace vl::sync {

Result<SyncConfig, json::JsonError> read_sync_config(const json::Value& value) {
  return json::read_json_value<SyncConfig>(value);
}

std::string serialize_sync_stats(const std::optional<SyncStats>& stats) {
  return json::write_json(stats);
}

}  // namespace vl::sync
