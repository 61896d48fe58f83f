#pragma once

#include "auth/network/settings.h"
#include "commands/auth.h"
#include "commands/mod.h"

namespace vl::commands {

// Addresses and limits the commands use; tests point them at local fakes.
struct CommandSettings {
  auth::network::NetworkSettings network;
  // Today's totals of the signed-in user, loaded at sign-in; the start-up installs it.
  DailyTotalsLoader load_daily_totals;
};

// Every command whose body exists, by name.
CommandTable app_command_table(CommandSettings settings = {});

}  // namespace vl::commands
