#pragma once

#include <filesystem>

#include "base/result.h"

namespace vl::device {

// The per-user application-data folder: "Vantrell" ("Vantrell-Dev" in development mode)
// under the XDG data folder. Not created here. Fails with "Failed to get data directory"
// when no home folder can be found.
Result<std::filesystem::path> get_app_data_dir();

// The folder "data" inside the application-data folder, which holds the caches, the device
// id file and the session archive; created with its parents when missing, private to the
// user (0700).
Result<std::filesystem::path> get_data_dir();

// Creates a folder and its missing parents, each new one private to the user (0700).
Result<std::filesystem::path> create_private_dir(const std::filesystem::path& dir);

}  // namespace vl::device
