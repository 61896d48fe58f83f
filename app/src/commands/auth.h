#pragma once

#include "auth/network/connectivity.h"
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

}  // namespace vl::commands
