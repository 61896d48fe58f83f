#pragma once

// Text reports of what the synchronisation works with. They write nothing, change no state
// and never contact the server; a read that fails becomes report content, never an error.

#include <string>

#include "db/pool.h"

namespace vl::sync {

// Who is logged in.
std::string debug_user_context();

// The logged-in user's last-sync bound, the clock, the unsynced counts and the three newest
// unsynced intervals, read on `pool` (none: the database is not open).
std::string debug_sync_timestamps(db::Pool* pool);

// The on-demand and auto-sync state of the process.
std::string get_sync_memory_status();

// The unsynced data as a pass would group it, with one sample session's summary and body.
// Looks up the access token (blocking).
std::string debug_sync_payload(db::Pool* pool);

}  // namespace vl::sync
