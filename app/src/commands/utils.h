#pragma once

#include "commands/mod.h"

namespace vl::commands {

// get_app_version: the package version text.
Answer get_app_version(Call& call);

}  // namespace vl::commands
