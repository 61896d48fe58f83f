#pragma once

#include <functional>

#include "auth/network/connectivity.h"
#include "base/result.h"
#include "commands/mod.h"

namespace vl::commands {

// The connectivity diagnostics; each probe runs on the blocking pool and always answers.
rt::Task<Answer> test_network_status(Call& call, auth::network::NetworkSettings settings);
rt::Task<Answer> test_is_online(Call& call, auth::network::NetworkSettings settings);
rt::Task<Answer> test_api_connectivity(Call& call, auth::network::NetworkSettings settings);

// The offline token set's test commands: save a fixed dummy set, report what is stored (the
// lengths of the tokens, never their characters), clear it.
Answer test_save_tokens(Call& call);
Answer test_load_tokens(Call& call);
Answer test_clear_tokens(Call& call);

// Sign-in: online when the service answers its health check, else offline against the cached
// profile; the offline one alone without asking the network; and whose session the stored
// tokens hold.
rt::Task<Answer> login_desktop_offline(Call& call, auth::network::NetworkSettings settings);
rt::Task<Answer> test_force_offline_login(Call& call);
rt::Task<Answer> get_desktop_auth_status(Call& call, auth::network::NetworkSettings settings);

// Loads today's totals of the user in the current-user cell into the daily counters.
using DailyTotalsLoader = std::function<rt::Task<Status<>>()>;

// Installs the user the page signed in (or none) and starts the session heartbeat, loads
// today's totals (raised to the server's total when that is larger); or, with value false,
// empties the user and zeroes the counters. An empty loader loads nothing.
rt::Task<Answer> set_login_status(Call& call, auth::network::NetworkSettings settings,
                                  DailyTotalsLoader load_daily_totals);

// Ends the session on this device: zeroes the counters, stops the heartbeat, tells the service
// (with the stored tokens, before they go) and deletes the stored tokens. Fails with the
// clear's error when a token is still stored (a locked keyring); missing tokens are no failure.
rt::Task<Answer> logout_desktop(Call& call, auth::network::NetworkSettings settings);

// Renews the stored token pair when its access token has expired; answers the session status.
rt::Task<Answer> refresh_desktop_tokens(Call& call, auth::network::NetworkSettings settings);

}  // namespace vl::commands
