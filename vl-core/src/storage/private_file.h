#pragma once

#include <filesystem>

#include "base/result.h"

namespace vl::storage {

// Creates `path` as an empty file that only its owner may read and write (0600). True when
// this call created it, false when something was already there; fails with the system's
// text otherwise.
Result<bool> create_private_file(const std::filesystem::path& path);

}  // namespace vl::storage
