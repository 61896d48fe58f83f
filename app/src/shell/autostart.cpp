#include "shell/autostart.h"

#include <fmt/format.h>

#include <system_error>

#include "base/file.h"

namespace vl::shell {

namespace fs = std::filesystem;

std::optional<commands::Answer> invoke_autostart(commands::AutostartManager& manager,
                                                 std::string_view command) {
  using commands::Answer;
  if (command == "is_enabled") {
    auto enabled = manager.is_enabled();
    if (!enabled) return Answer(Err{enabled.error()});
    return Answer(commands::json_text(*enabled));
  }
  Status<> done = ok_unit;
  if (command == "enable") {
    done = manager.enable();
  } else if (command == "disable") {
    done = manager.disable();
  } else {
    return std::nullopt;
  }
  if (!done) return Answer(Err{done.error()});
  return Answer(commands::json_null());
}

Result<fs::path> current_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Err{fmt::format("cannot find the program's path: {}", ec.message())};
  return exe;
}

}  // namespace vl::shell
