#include "commands/table.h"

#include "commands/auth.h"
#include "commands/logger.h"
#include "commands/sync_commands.h"
#include "commands/tracking.h"
#include "commands/utils.h"

namespace vl::commands {

CommandTable app_command_table(CommandSettings settings) {
  CommandTable table;
  table.add_sync("get_app_version", &get_app_version);
  table.add_sync("start_new_session", &start_new_session);
  table.add_sync("end_current_session", &end_current_session);
  table.add_sync("get_recent_intervals", &get_recent_intervals);
  table.add_sync("get_session_stats", &get_session_stats);
  table.add_sync("get_productivity_insights", &get_productivity_insights);
  table.add_sync("get_system_idle_seconds", &get_system_idle_seconds);

  const auto network = settings.network;
  table.add_async("test_network_status",
                  [network](Call& call) { return test_network_status(call, network); });
  table.add_async("test_is_online",
                  [network](Call& call) { return test_is_online(call, network); });
  table.add_async("test_api_connectivity",
                  [network](Call& call) { return test_api_connectivity(call, network); });

  table.add_async("set_access_token", &set_access_token);
  table.add_async("clear_access_token", &clear_access_token);
  table.add_async("debug_token_status", &debug_token_status);
  table.add_sync("test_save_tokens", &test_save_tokens);
  table.add_sync("test_load_tokens", &test_load_tokens);
  table.add_sync("test_clear_tokens", &test_clear_tokens);

  table.add_async("start_tracking_users_activity", &start_tracking_users_activity);
  table.add_async("pause_tracking_users_activity", &pause_tracking_users_activity);
  table.add_async("resume_tracking_users_activity", &resume_tracking_users_activity);
  table.add_async("stop_tracking_users_activity", &stop_tracking_users_activity);
  return table;
}

}  // namespace vl::commands
