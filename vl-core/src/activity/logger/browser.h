#pragma once

// Browser visits: events stored for the current logger session, and the durations of
// finished visits kept within an interval's active time.

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "db/pool.h"
#include "json/value.h"

namespace vl::activity::logger {

// Stores one browser event (a JSON object from the address poller) for the current session,
// filling in what it leaves out. Without a session, or for an empty or browser-internal
// address, it says so and stores nothing.
Status<> record_browser_event(db::Pool* pool, const json::Value& event);
Status<> record_browser_event(const json::Value& event);

// Scales down the session's visits that ended by `window_end` and were not reconciled yet when
// the parts of them that lie inside their interval add up to more than `active_seconds`, and
// marks them all reconciled. A visit belongs to the interval its end lies in, (window_start,
// window_end] or, when it was stored only after window_start, the interval of the same length
// before it (its tick had passed); only its seconds in that interval are scaled, so a long
// visit keeps the seconds it spent before, and no visit is scaled twice.
Status<> reconcile_visit_durations(db::Pool* pool, std::uint64_t window_start,
                                   std::uint64_t window_end, std::uint64_t active_seconds,
                                   std::string_view session_id);

}  // namespace vl::activity::logger
