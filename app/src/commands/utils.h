#pragma once

#include "commands/mod.h"

namespace vl::commands {

// get_app_version: the package version text.
Answer get_app_version(Call& call);

// get_system_idle_seconds: whole seconds since the user's last keyboard or mouse input.
Answer get_system_idle_seconds(Call& call);

}  // namespace vl::commands
