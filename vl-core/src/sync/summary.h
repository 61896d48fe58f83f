#pragma once

// The session summary that goes with each session's upload, and its consistency check.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "db/activity_interval.h"
#include "db/browser_event.h"
#include "sync/payload.h"

namespace vl::sync {

// The summary of a session from its intervals: totals, averages, time per productivity class
// and the ten applications and websites with the most active seconds. An empty list gives
// create_empty_session_summary().
SessionSummaryData create_session_summary(const std::vector<db::ActivityIntervalData>& intervals);

// The summary of a session that has visits or breaks but no interval: its times span the
// visits (now, when there is none), every figure is zero.
SessionSummaryData create_minimal_session_summary(
    std::string_view session_id, const std::vector<db::BrowserEventData>& browser_events);

// A summary of nothing, under a fresh session id that belongs to no stored session.
SessionSummaryData create_empty_session_summary();

// Checks that the summary, every interval and every visit carry `session_id`.
Status<> validate_session_summary(std::string_view session_id,
                                  const std::vector<db::ActivityIntervalData>& intervals,
                                  const std::vector<db::BrowserEventData>& browser_events,
                                  const SessionSummaryData& summary);

// A session id as messages show it: "N/A" when empty, else at most its first 8 bytes, with
// "..." when it was cut.
std::string short_session_id(std::string_view session_id);

}  // namespace vl::sync
