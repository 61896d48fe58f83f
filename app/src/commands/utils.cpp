#include "commands/utils.h"

#include "base/version.h"

namespace vl::commands {

Answer get_app_version(Call&) { return json_text(std::string(base::kAppVersion)); }

}  // namespace vl::commands
