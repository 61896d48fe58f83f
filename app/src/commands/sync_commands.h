#pragma once

#include "commands/mod.h"

namespace vl::commands {

// The legacy access-token entry and the sync service's copy of it.
rt::Task<Answer> set_access_token(Call& call);
rt::Task<Answer> clear_access_token(Call& call);

// A plain-text report of which access token the uploads would use; it names lengths and
// expiry times, never a token's characters.
rt::Task<Answer> debug_token_status(Call& call);

}  // namespace vl::commands
