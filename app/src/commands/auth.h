#pragma once

#include "auth/network/connectivity.h"
#include "commands/mod.h"

namespace vl::commands {

// The connectivity diagnostics; each probe runs on the blocking pool and always answers.
rt::Task<Answer> test_network_status(Call& call, auth::network::NetworkSettings settings);
rt::Task<Answer> test_is_online(Call& call, auth::network::NetworkSettings settings);
rt::Task<Answer> test_api_connectivity(Call& call, auth::network::NetworkSettings settings);

}  // namespace vl::commands
