#pragma once

#include "commands/mod.h"

namespace vl::commands {

// The legacy access-token entry and the sync service's copy of it.
rt::Task<Answer> set_access_token(Call& call);
rt::Task<Answer> clear_access_token(Call& call);

// A plain-text report of which access token the uploads would use; it names lengths and
// expiry times, never a token's characters.
rt::Task<Answer> debug_token_status(Call& call);

// The synchronisation's commands: on-demand syncs and the shutdown preparation, the service's
// settings and statistics, the auto-sync switch, the endpoint tests, the reports and the
// local sync state.
rt::Task<Answer> force_sync_now(Call& call);
rt::Task<Answer> perform_silent_sync(Call& call);
rt::Task<Answer> prepare_app_shutdown(Call& call);
rt::Task<Answer> force_sync_now_debug(Call& call);
rt::Task<Answer> update_sync_config(Call& call);
rt::Task<Answer> get_sync_stats(Call& call);
rt::Task<Answer> start_background_auto_sync(Call& call);
rt::Task<Answer> stop_background_auto_sync(Call& call);
rt::Task<Answer> test_api_connection(Call& call);
rt::Task<Answer> test_actual_api_call(Call& call);
rt::Task<Answer> debug_user_context(Call& call);
rt::Task<Answer> debug_sync_timestamps(Call& call);
rt::Task<Answer> get_sync_memory_status(Call& call);
rt::Task<Answer> debug_sync_payload(Call& call);
rt::Task<Answer> store_activity_data(Call& call);
rt::Task<Answer> reset_sync_state(Call& call);

}  // namespace vl::commands
