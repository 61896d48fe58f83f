#include "commands/utils.h"

#include "base/version.h"
#include "activity/classify/idle.h"

namespace vl::commands {

Answer get_app_version(Call&) { return json_text(std::string(base::kAppVersion)); }

Answer get_system_idle_seconds(Call&) {
  return json_text(activity::classify::get_system_idle_seconds());
}

}  // namespace vl::commands
