#pragma once

#include "auth/network/settings.h"
#include "commands/mod.h"

namespace vl::commands {

// Addresses and limits the commands use; tests point them at local fakes.
struct CommandSettings {
  auth::network::NetworkSettings network;
};

// Every command whose body exists, by name.
CommandTable app_command_table(CommandSettings settings = {});

}  // namespace vl::commands
