#pragma once

// The process environment at start-up: variables from a ".env" file, the defaults of the
// variables other parts read, and the report of the ones that matter. Runs on the main thread
// before any other thread exists.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace vl::startup {

// The pairs of a ".env" text in their order: KEY=VALUE lines, blank lines and "#" comments
// skipped, an optional "export " before the name; values bare (up to a " #" comment, trimmed),
// in single quotes (literal) or in double quotes (\n, \t, \", \\ understood; may span lines).
// A line that does not read fails the whole text with its line number.
Result<std::vector<std::pair<std::string, std::string>>> parse_env_text(std::string_view text);

// Reads the file and sets each of its variables that the environment does not hold yet.
// Nothing is set when the file does not read.
Status<> load_env_file(const std::filesystem::path& path);

// Loads the first of ".env", "../.env", "../../.env" (from `working_dir`) and the ".env" in
// `executable_dir` (when known) that loads; when none does, the first ".env" in the working
// folder or one of its ancestors. Every outcome is printed; none is fatal.
void load_environment(const std::filesystem::path& working_dir,
                      const std::filesystem::path& executable_dir);

// Sets API_BASE_URL, UI_API_BASE_URL, NATIVE_LOG and VL_MEDIA_DIR when missing (creating the
// media folder), printing each default it sets. A variable that is present is left alone.
void apply_env_defaults();

// The report of API_BASE_URL, UI_API_BASE_URL, ACCESS_TOKEN and NATIVE_LOG; the value of a
// variable whose name holds "TOKEN" is shown only by its length.
void print_environment_report();

}  // namespace vl::startup
