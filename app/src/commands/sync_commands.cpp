#include "commands/sync_commands.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/credentials/store.h"
#include "platform/env.h"
#include "sync/access_token.h"
#include "sync/auth_token.h"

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

}  // namespace vl::commands
