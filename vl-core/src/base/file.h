#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vl::base {

// Replaces `file` whole: `text` goes to a new file beside it, which is flushed to disk and then
// renamed over `file`, so a crash leaves the old content or the new one, never a part of it.
// The file gets `mode` (0600 for what only the user may read).
Status<> replace_file(const std::filesystem::path& file, std::string_view text, unsigned mode);

}  // namespace vl::base
