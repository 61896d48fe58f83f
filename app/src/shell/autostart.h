#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/invocation.h"
#include "json/value.h"

namespace vl::shell {

// Start at login as the commands see it.
class AutostartManager {
 public:
  virtual ~AutostartManager() = default;
  virtual Status<> enable() = 0;
  virtual Status<> disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

// The desktop's autostart entry: "autostart/vantrell.desktop" under the configuration
// folder, starting the executable with no arguments.
class XdgAutostart final : public AutostartManager {
 public:
  XdgAutostart(std::filesystem::path config_dir, std::filesystem::path executable,
               std::string app_name);

  Status<> enable() override;
  // Removes the entry; succeeds when there is none.
  Status<> disable() override;
  Result<bool> is_enabled() override;

  const std::filesystem::path& entry_path() const { return entry_; }
  // The entry's text.
  std::string entry_text() const;

 private:
  std::filesystem::path entry_;
  std::filesystem::path executable_;
  std::string app_name_;
};

// The service's commands "enable", "disable", "is_enabled"; nothing for any other.
std::optional<commands::Answer> invoke_autostart(AutostartManager& manager,
                                                 std::string_view command);

// The executable of the running process (/proc/self/exe).
Result<std::filesystem::path> current_executable();

}  // namespace vl::shell
