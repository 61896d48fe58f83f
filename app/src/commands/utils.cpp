#include "commands/utils.h"

namespace vl::commands {

Answer get_app_version(Call&) { return json_text(std::string(kAppVersion)); }

}  // namespace vl::commands
