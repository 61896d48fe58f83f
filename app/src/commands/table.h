#pragma once

#include "auth/network/settings.h"
#include "commands/mod.h"
#include "updater/updater.h"

namespace vl::commands {

// Addresses and limits the commands use; tests point them at local fakes.
struct CommandSettings {
  auth::network::NetworkSettings network;
  // The release description, signing key and program file of the update commands.
  updater::UpdaterSettings updater;
};

// Every command whose body exists, by name.
CommandTable app_command_table(CommandSettings settings = {});

}  // namespace vl::commands
