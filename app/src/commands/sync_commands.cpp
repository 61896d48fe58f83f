#include "commands/sync_commands.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.h"
#include "platform/credentials/store.h"
#include "platform/env.h"
#include "sync/access_token.h"
#include "sync/auth_token.h"
#include "sync/auto_sync.h"
#include "sync/config.h"
#include "sync/diagnostics.h"
#include "sync/endpoint_tests.h"
#include "sync/on_demand.h"
#include "sync/service.h"
#include "sync/state_commands.h"

namespace vl::commands {

namespace {

std::string token_status_report() {
  std::string report;
  auto legacy = sync::get_legacy_sync_token();
  if (!legacy) {
    report += fmt::format("❌ Keyring token error: {}\n", legacy.error());
  } else {
    report += fmt::format("✅ Keyring token found (length: {})\n", legacy->size());
    if (auto exp = sync::jwt_expiry(*legacy, sync::Base64Padding::Unpadded)) {
      std::int64_t now = sync::token_clock_now();
      // The distance of two 64-bit times always fits 64 unsigned bits.
      if (*exp >= now) {
        report += fmt::format("✅ Token is valid (expires in {} seconds)\n",
                              static_cast<std::uint64_t>(*exp) - static_cast<std::uint64_t>(now));
      } else {
        report += fmt::format("⚠️  Token is EXPIRED (expired {} seconds ago)\n",
                              static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(*exp));
      }
    }
  }

  if (auto variable = platform::env().get(sync::kAccessTokenVariable)) {
    report += fmt::format("✅ Environment token found (length: {})\n", variable->size());
  } else {
    report += "❌ No environment token\n";
  }

  if (auto token = sync::get_access_token()) {
    report += "\n✅ Main get_access_token() successful";
  } else {
    report += fmt::format("\n❌ Main get_access_token() failed: {}", token.error());
  }
  return report;
}

}  // namespace

rt::Task<Answer> set_access_token(Call& call) {
  auto token = call.arg<std::string>("accessToken");
  if (!token) co_return Err{token.error()};
  auto write = [token = *token]() -> Answer {
    auto written = platform::credential_store().write(sync::kLegacyTokenService,
                                                      sync::kAccessTokenEntry, token);
    if (!written) return Err{written.error().text()};
    return json_null();
  };
  auto stored = co_await answer_blocking(std::move(write));
  if (!stored) co_return stored;
  co_await sync::set_auth_token(std::move(*token));
  co_return json_text(std::string("Access token set successfully"));
}

rt::Task<Answer> clear_access_token(Call&) {
  auto remove = []() -> Answer {
    auto removed =
        platform::credential_store().remove(sync::kLegacyTokenService, sync::kAccessTokenEntry);
    if (!removed) return Err{removed.error().text()};
    return json_null();
  };
  auto cleared = co_await answer_blocking(std::move(remove));
  if (!cleared) co_return cleared;
  co_await sync::set_auth_token(std::nullopt);
  co_return json_text(std::string("Access token cleared successfully"));
}

rt::Task<Answer> debug_token_status(Call&) {
  auto report = [] { return Answer(json_text(token_status_report())); };
  co_return co_await answer_blocking(std::move(report));
}


rt::Task<Answer> force_sync_now(Call&) { co_return text_answer(co_await sync::trigger_sync()); }

rt::Task<Answer> perform_silent_sync(Call&) {
  co_return text_answer(co_await sync::perform_silent_sync());
}

rt::Task<Answer> prepare_app_shutdown(Call&) {
  co_return json_text(co_await sync::prepare_app_shutdown());
}

rt::Task<Answer> force_sync_now_debug(Call&) {
  co_return text_answer(co_await sync::force_sync_now_debug(db::try_db_pool()));
}

rt::Task<Answer> update_sync_config(Call& call) {
  // Read as read_sync_config reads it; its failure is the argument's.
  auto config = call.arg<sync::SyncConfig>("config");
  if (!config) co_return Err{config.error()};
  co_return text_answer(co_await sync::update_sync_config(std::move(config).value()));
}

rt::Task<Answer> get_sync_stats(Call&) {
  auto stats = co_await sync::get_sync_stats();
  if (!stats) co_return Err{std::move(stats).take_error()};
  co_return JsonText{sync::serialize_sync_stats(*stats)};
}

rt::Task<Answer> start_background_auto_sync(Call&) {
  co_return json_text(co_await sync::start_background_auto_sync());
}

rt::Task<Answer> stop_background_auto_sync(Call&) {
  co_return json_text(co_await sync::stop_background_auto_sync());
}

rt::Task<Answer> test_api_connection(Call&) {
  auto probe = [] { return text_answer(sync::probe_sync_endpoint()); };
  co_return co_await answer_blocking(std::move(probe));
}

rt::Task<Answer> test_actual_api_call(Call&) {
  co_return json_text(co_await sync::test_actual_api_call(db::try_db_pool()));
}

rt::Task<Answer> debug_user_context(Call&) {
  auto report = [] { return Answer(json_text(sync::debug_user_context())); };
  co_return co_await answer_blocking(std::move(report));
}

rt::Task<Answer> debug_sync_timestamps(Call&) {
  auto report = [] { return Answer(json_text(sync::debug_sync_timestamps(db::try_db_pool()))); };
  co_return co_await answer_blocking(std::move(report));
}

rt::Task<Answer> get_sync_memory_status(Call&) {
  auto report = [] { return Answer(json_text(sync::get_sync_memory_status())); };
  co_return co_await answer_blocking(std::move(report));
}

rt::Task<Answer> debug_sync_payload(Call&) {
  auto report = [] { return Answer(json_text(sync::debug_sync_payload(db::try_db_pool()))); };
  co_return co_await answer_blocking(std::move(report));
}

rt::Task<Answer> store_activity_data(Call& call) {
  auto interval = call.arg<db::ActivityIntervalData>("interval");
  if (!interval) co_return Err{interval.error()};
  auto store = [interval = std::move(interval).value()]() mutable {
    return text_answer(sync::store_activity_data(db::try_db_pool(), std::move(interval)));
  };
  co_return co_await answer_blocking(std::move(store));
}

rt::Task<Answer> reset_sync_state(Call&) {
  auto reset = [] { return text_answer(sync::reset_sync_state(db::try_db_pool())); };
  co_return co_await answer_blocking(std::move(reset));
}

}  // namespace vl::commands
