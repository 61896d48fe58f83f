#include "sync/payload.h"

namespace vl::sync {

std::string serialize_sync_payload(const SyncPayload& payload) { return json::write_json(payload); }

}  // namespace vl::sync
