#include "commands/table.h"

#include "commands/api_cache.h"
#include "commands/auth.h"
#include "commands/auth_cache.h"
#include "commands/logger.h"
#include "commands/sync_commands.h"
#include "commands/time_commands.h"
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

  table.add_sync("start_countdown", &start_countdown);
  table.add_sync("hide_countdown", &hide_countdown);
  table.add_sync("get_task_time_today", &get_task_time_today);
  table.add_sync("get_project_time_today", &get_project_time_today);
  table.add_sync("get_today_time_breakdown", &get_today_time_breakdown);
  table.add_sync("get_time_tracking_range", &get_time_tracking_range);
  table.add_sync("get_all_time_stats", &get_all_time_stats);
  table.add_sync("check_force_logout", &check_force_logout);
  table.add_async("test_save_user_cache", &test_save_user_cache);
  table.add_async("test_load_user_cache", &test_load_user_cache);
  table.add_async("test_clear_user_cache", &test_clear_user_cache);

  using storage::ApiCacheKind;
  table.add_async("save_me_cache", [](Call& c) { return save_cache(c, ApiCacheKind::Me); });
  table.add_async("get_me_cache", [](Call& c) { return get_cache(c, ApiCacheKind::Me); });
  table.add_async("is_me_cache_valid", [](Call& c) { return is_cache_valid(c, ApiCacheKind::Me); });
  table.add_async("clear_me_cache", [](Call& c) { return clear_cache(c, ApiCacheKind::Me); });
  table.add_async("save_projects_cache",
                  [](Call& c) { return save_cache(c, ApiCacheKind::Projects); });
  table.add_async("get_projects_cache",
                  [](Call& c) { return get_cache(c, ApiCacheKind::Projects); });
  table.add_async("is_projects_cache_valid",
                  [](Call& c) { return is_cache_valid(c, ApiCacheKind::Projects); });
  table.add_async("clear_projects_cache",
                  [](Call& c) { return clear_cache(c, ApiCacheKind::Projects); });
  table.add_async("save_breaks_cache", [](Call& c) { return save_cache(c, ApiCacheKind::Breaks); });
  table.add_async("get_breaks_cache", [](Call& c) { return get_cache(c, ApiCacheKind::Breaks); });
  table.add_async("is_breaks_cache_valid",
                  [](Call& c) { return is_cache_valid(c, ApiCacheKind::Breaks); });
  table.add_async("clear_breaks_cache",
                  [](Call& c) { return clear_cache(c, ApiCacheKind::Breaks); });

  table.add_async("force_sync_now", &force_sync_now);
  table.add_async("perform_silent_sync", &perform_silent_sync);
  table.add_async("prepare_app_shutdown", &prepare_app_shutdown);
  table.add_async("force_sync_now_debug", &force_sync_now_debug);
  table.add_async("update_sync_config", &update_sync_config);
  table.add_async("get_sync_stats", &get_sync_stats);
  table.add_async("start_background_auto_sync", &start_background_auto_sync);
  table.add_async("stop_background_auto_sync", &stop_background_auto_sync);
  table.add_async("test_api_connection", &test_api_connection);
  table.add_async("test_actual_api_call", &test_actual_api_call);
  table.add_async("debug_user_context", &debug_user_context);
  table.add_async("debug_sync_timestamps", &debug_sync_timestamps);
  table.add_async("get_sync_memory_status", &get_sync_memory_status);
  table.add_async("debug_sync_payload", &debug_sync_payload);
  table.add_async("store_activity_data", &store_activity_data);
  table.add_async("reset_sync_state", &reset_sync_state);
  return table;
}

}  // namespace vl::commands
