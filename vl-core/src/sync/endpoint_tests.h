#pragma once

// Two tries of the activity upload endpoint outside the regular sync, each answered as a
// text report. Neither marks rows, moves the last-sync bound or counts as a sync.

#include <string>

#include "base/result.h"
#include "db/pool.h"
#include "rt/task.h"

namespace vl::sync {

// Posts one made-up session (one interval, one visit) and reports the server's answer.
// Fails with "Failed to get token: {}", the client's construction error, or "failed to parse
// header value" for a token that cannot be sent. Blocks on the network.
Result<std::string> probe_sync_endpoint();

// Posts the logged-in user's unsynced intervals and visits (500 of each at most, from the
// oldest) one session at a time and reports each outcome. Every outcome is a report; each
// upload is given up after the test-call limit.
rt::Task<std::string> test_actual_api_call(db::Pool* pool);

}  // namespace vl::sync
