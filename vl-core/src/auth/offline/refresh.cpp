#include "auth/offline/refresh.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "auth/network/connectivity.h"
#include "auth/offline/answer.h"
#include "auth/offline/token_store.h"
#include "json/value.h"
#include "net/http.h"
#include "platform/console.h"
#include "platform/credentials/store.h"
#include "platform/env.h"
#include "rt/runtime.h"
#include "storage/user_cache.h"
#include "sync/access_token.h"
#include "sync/auth_token.h"

namespace vl::auth::offline {

namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

Result<LoginResult> refresh_desktop_tokens(const network::NetworkSettings& settings) {
  console::out("🔄 Checking if token refresh is needed");
  auto expired = is_access_token_expired();
  if (!expired) {
    // Only a missing token set is "No tokens found"; a keyring that cannot be read says why.
    auto stored = has_stored_tokens();
    if (!stored) return Err{fmt::format("Failed to load tokens: {}", stored.error())};
    return Err{std::string("No tokens found")};
  }
  if (!*expired) {
    console::out("ℹ️ Token still valid, no refresh needed");
    return check_auth_status(settings);
  }
  console::out("⚠️ Access token expired, attempting refresh");

  if (!network::check_internet_connectivity(settings))
    return Err{std::string("Cannot refresh tokens while offline")};
  auto stored = load_offline_tokens();
  if (!stored) return Err{fmt::format("Failed to load tokens: {}", stored.error())};

  const std::string url = network::api_base_url(settings) + std::string(kDesktopRefreshPath);
  console::outf("📡 Calling refresh API: {}", url);
  auto client = net::Client::create({.timeout = kRefreshTimeout});
  if (!client) return Err{fmt::format("Failed to create HTTP client: {}", client.error())};

  const json::Value body = json::Value::Object{{"refreshToken", stored->refresh_token}};
  auto answer = client->send(
      {.method = net::Method::Post, .url = url, .body = net::json_body(json::dump(body))});
  if (!answer) return Err{fmt::format("Refresh request failed: {}", answer.error().message)};
  if (!is_success(answer->status))
    return Err{fmt::format("Token refresh failed: {}", answer->body)};

  auto parsed = json::parse(answer->body);
  if (!parsed)
    return Err{fmt::format("Failed to parse refresh response: {}", parsed.error().text())};
  auto tokens = read_answer_tokens(*parsed, "refresh response");
  if (!tokens) return Err{tokens.error()};

  if (auto saved = save_offline_tokens(*tokens); !saved)
    return Err{fmt::format("Failed to save new tokens: {}", saved.error())};
  console::out("✅ Tokens refreshed successfully");

  auto email = sync::jwt_payload_email(tokens->access_token);
  if (!email) return Err{email.error()};
  if (auto moved = storage::update_last_online_login(*email); !moved)
    return Err{fmt::format("Failed to update last login: {}", moved.error())};
  return check_auth_status(settings);
}

Status<> request_upload_token(const network::NetworkSettings& settings) {
  const std::string base =
      platform::env().get("API_BASE_URL").value_or(settings.development_api_base_url);
  const std::string url = base + std::string(kUploadRefreshPath);
  console::out("🔄 Attempting token refresh...");

  // Bounded, unlike a request without a limit that could hold the command forever.
  auto client = net::Client::create({.timeout = kRefreshTimeout});
  if (!client) return Err{fmt::format("Refresh request failed: {}", client.error())};
  const json::Value body = json::Value::Object{{"platform", "desktop"}};
  auto answer = client->send(
      {.method = net::Method::Post, .url = url, .body = net::json_body(json::dump(body))});
  if (!answer) return Err{fmt::format("Refresh request failed: {}", answer.error().message)};
  const std::string refused =
      fmt::format("Token refresh failed with status: {}", net::status_text(answer->status));
  if (!is_success(answer->status)) return Err{refused};

  auto parsed = json::parse(answer->body);
  if (!parsed) return Err{fmt::format("Failed to parse response: {}", parsed.error().text())};
  auto token = string_member(&*parsed, "accessToken");
  if (!token) return Err{refused};

  auto written = platform::credential_store().write(sync::kLegacyTokenService,
                                                    sync::kAccessTokenEntry, *token);
  if (!written) return Err{written.error().text()};
  return ok_unit;
}

rt::Task<Result<std::string>> refresh_token_if_needed(network::NetworkSettings settings) {
  auto job = rt::spawn_blocking(
      [settings = std::move(settings)] { return request_upload_token(settings); });
  auto joined = co_await job.join();
  if (!joined) co_return Err{joined.error()};
  if (!*joined) co_return Err{joined->error()};
  // The sync service looks the new token up before its next upload.
  co_await sync::set_auth_token(std::nullopt);
  console::out("✅ Token refreshed successfully");
  co_return std::string("Token refreshed successfully");
}

}  // namespace vl::auth::offline
