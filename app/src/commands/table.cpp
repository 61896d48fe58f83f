#include "commands/table.h"

#include "commands/api_cache.h"
#include "commands/auth.h"
#include "commands/auth_cache.h"
#include "commands/utils.h"

namespace vl::commands {

CommandTable app_command_table(CommandSettings settings) {
  CommandTable table;
  table.add_sync("get_app_version", &get_app_version);

  const auto network = settings.network;
  table.add_async("test_network_status",
                  [network](Call& call) { return test_network_status(call, network); });
  table.add_async("test_is_online",
                  [network](Call& call) { return test_is_online(call, network); });
  table.add_async("test_api_connectivity",
                  [network](Call& call) { return test_api_connectivity(call, network); });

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
  return table;
}

}  // namespace vl::commands
