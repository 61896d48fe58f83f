#pragma once

#include "commands/mod.h"

namespace vl::commands {

// The e-mail of the sample row the three user-cache diagnostics write, read and delete.
inline constexpr std::string_view kSampleCacheEmail = "test@example.com";

// Diagnostics of the user cache, each on the blocking pool: write the sample row, read it
// back (name, e-mail and organisation), delete it.
rt::Task<Answer> test_save_user_cache(Call& call);
rt::Task<Answer> test_load_user_cache(Call& call);
rt::Task<Answer> test_clear_user_cache(Call& call);

}  // namespace vl::commands
