#pragma once

// Start at login: the manager the shell registers as a managed value, and its desktop form,
// an XDG autostart entry "<configuration folder>/autostart/<application id>.desktop".

#include <filesystem>
#include <string>

#include "base/result.h"

namespace vl::commands {

// Each operation fails with a text of its own, which the commands pass on unchanged.
class AutostartManager {
 public:
  virtual ~AutostartManager() = default;
  virtual Status<> enable() = 0;
  virtual Status<> disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

// The entry starts `executable` (the running program's when empty) with no arguments. The
// folder is read from platform::paths() at every operation.
class XdgAutostart final : public AutostartManager {
 public:
  // `app_id` names the entry's file, `display_name` is the name desktop settings show.
  XdgAutostart(std::string app_id, std::string display_name, std::filesystem::path executable = {});

  Status<> enable() override;
  Status<> disable() override;
  // True while the entry exists and does not say it is switched off (Hidden=true, or
  // X-GNOME-Autostart-enabled=false, which desktop settings write).
  Result<bool> is_enabled() override;

  // Where the entry lives; fails without a configuration folder.
  Result<std::filesystem::path> entry_path() const;

 private:
  std::string app_id_;
  std::string display_name_;
  std::filesystem::path executable_;
};

}  // namespace vl::commands
