#pragma once

#include <filesystem>

#include "base/result.h"

namespace vl::device {

// The per-user application-data folder: "Vantrell" ("Vantrell-Dev" in development mode)
// under the XDG data folder. Not created here.
Result<std::filesystem::path> get_app_data_dir();

// The folder "data" beside the executable, created with its parents when missing.
Result<std::filesystem::path> get_data_dir();

}  // namespace vl::device
