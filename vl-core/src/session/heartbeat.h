#pragma once

// While a user is logged in, a background task tells the server every heartbeat period that
// this device's session lives and whether the user is tracking. The server may answer that
// it ended the session (another device took over); the task then raises FORCE_LOGOUT, which
// the page collects once with check_force_logout.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "auth/network/settings.h"
#include "base/result.h"
#include "rt/task.h"

namespace vl::session {

// A heartbeat task is wanted; the running task ends when it finds this false.
inline constinit std::atomic<bool> HEARTBEAT_RUNNING{false};
// The server ended the session and the page has not collected it yet.
inline constinit std::atomic<bool> FORCE_LOGOUT{false};

inline constexpr std::string_view kHeartbeatPath = "/api/v1/auth/desktop/heartbeat";
inline constexpr std::chrono::milliseconds kHeartbeatTimeout{15'000};
// The error of a beat whose answer says the server ended the session; never printed.
inline constexpr std::string_view kForceEnded = "FORCE_ENDED";

// One beat, blocking: POST {"deviceId","isTracking"} with the stored offline access token as
// bearer. Accepted on 2xx; otherwise "FORCE_ENDED", "UNAUTHORIZED", "No tokens: ...",
// "Heartbeat HTTP <status text>" or the HTTP client's error text.
Status<> send_heartbeat(const auth::network::NetworkSettings& settings);

// Starts the heartbeat task on the caller's runtime (the shell's when the caller is on none)
// unless one is wanted already. Each start is a generation of its own: a task left over from
// an earlier start ends at its next tick, so a stop and a quick new start never leave two
// tasks beating. Gives the handle of the task it started (dropping it detaches the task).
std::optional<rt::JoinHandle<void>> start_heartbeat(auth::network::NetworkSettings settings = {});

// Clears HEARTBEAT_RUNNING and gives its previous value. The task ends at its next tick,
// without another beat; a beat under way completes.
bool stop_heartbeat();

// The task body: the first beat one period after the start, then one each period; missed
// ticks follow back to back. Ends when its generation is no longer the wanted one, or at a
// forced end.
rt::Task<void> run_heartbeat(std::uint64_t generation, auth::network::NetworkSettings settings);

// True exactly once after a forced end, false otherwise.
bool check_force_logout();

}  // namespace vl::session
