#include "commands/table.h"

#include "commands/auth.h"
#include "commands/utils.h"

namespace vl::commands {

CommandTable app_command_table(CommandSettings settings) {
  CommandTable table;
  table.add_sync("get_app_version", &get_app_version);
  table.add_sync("get_system_idle_seconds", &get_system_idle_seconds);

  const auto network = settings.network;
  table.add_async("test_network_status",
                  [network](Call& call) { return test_network_status(call, network); });
  table.add_async("test_is_online",
                  [network](Call& call) { return test_is_online(call, network); });
  table.add_async("test_api_connectivity",
                  [network](Call& call) { return test_api_connectivity(call, network); });
  return table;
}

}  // namespace vl::commands
