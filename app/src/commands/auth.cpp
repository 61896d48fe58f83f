#include "commands/auth.h"

#include "auth/offline/token_store.h"
#include "json/text.h"
#include "platform/clock.h"
#include "platform/credentials/store.h"

namespace vl::commands {
namespace network = auth::network;
namespace offline = auth::offline;

namespace {

// The probe runs where blocking is allowed; its result comes back to the task, answered by
// its record writer.
template <typename T>
rt::Task<Answer> probe(T (*body)(const network::NetworkSettings&),
                       network::NetworkSettings settings) {
  auto job = [body, settings = std::move(settings)] { return Answer(json_text(body(settings))); };
  return answer_blocking(std::move(job));
}

// Plain ASCII, not token-shaped.
constexpr std::string_view kTestAccessToken = "test_access_token_123";
constexpr std::string_view kTestRefreshToken = "test_refresh_token_456";
constexpr std::int64_t kTestAccessLifetime = 7 * 24 * 3600;
constexpr std::int64_t kTestRefreshLifetime = 30 * 24 * 3600;

}  // namespace

rt::Task<Answer> test_network_status(Call&, network::NetworkSettings settings) {
  return probe<network::ConnectivityStatus>(&network::test_network_status, std::move(settings));
}

rt::Task<Answer> test_is_online(Call&, network::NetworkSettings settings) {
  return probe<std::string>(&network::test_is_online, std::move(settings));
}

rt::Task<Answer> test_api_connectivity(Call&, network::NetworkSettings settings) {
  return probe<std::string>(&network::test_api_connectivity, std::move(settings));
}

Answer test_save_tokens(Call&) {
  std::int64_t now = platform::clock().now().seconds;
  offline::OfflineTokens tokens{.access_token = std::string(kTestAccessToken),
                                .refresh_token = std::string(kTestRefreshToken),
                                .access_token_expiry = now + kTestAccessLifetime,
                                .refresh_token_expiry = now + kTestRefreshLifetime};
  if (auto saved = offline::save_offline_tokens(tokens); !saved) return Err{saved.error()};
  return json_text(fmt::format("✅ Test tokens saved to {}!", platform::kCredentialStoreName));
}

Answer test_load_tokens(Call&) {
  if (!offline::has_stored_tokens()) return Err{"❌ No tokens found in storage"};
  auto tokens = offline::load_offline_tokens();
  if (!tokens) return Err{tokens.error()};
  return json_text(fmt::format("✅ Tokens loaded!\nAccess: [{} chars]...\nRefresh: [{} chars]...",
                               tokens->access_token.size(), tokens->refresh_token.size()));
}

Answer test_clear_tokens(Call&) {
  if (auto cleared = offline::clear_offline_tokens(); !cleared) return Err{cleared.error()};
  return json_text(fmt::format("✅ All tokens cleared from {}!", platform::kCredentialStoreName));
}

}  // namespace vl::commands
