#include "auth/offline/login.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <utility>

#include "auth/network/connectivity.h"
#include "auth/offline/answer.h"
#include "auth/offline/token_store.h"
#include "base/version.h"
#include "device/identity.h"
#include "net/http.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "storage/password.h"
#include "sync/access_token.h"

namespace vl::auth::offline {

namespace {

std::int64_t now_seconds() { return platform::clock().now().seconds; }

// expiry - now without overflow: a stored expiry may be any 64-bit value.
std::int64_t seconds_left(std::int64_t expiry, std::int64_t now) {
  std::int64_t left = 0;
  if (__builtin_sub_overflow(expiry, now, &left))
    return expiry < 0 ? std::numeric_limits<std::int64_t>::min()
                      : std::numeric_limits<std::int64_t>::max();
  return left;
}

bool is_success(int status) { return status >= 200 && status <= 299; }

// The caller's public address as the IP-echo service tells it, or "unknown".
std::string public_address(const net::Client& client, const network::NetworkSettings& settings) {
  auto answer = client.send(
      {.method = net::Method::Get, .url = settings.ip_echo_url, .timeout = kIpEchoTimeout});
  if (!answer) {
    console::out("⚠️ Could not resolve public IP, proceeding without it");
    return "unknown";
  }
  return std::move(answer->body);
}

// The refusal of a session that is open on another device.
std::string active_session_error(std::string_view body) {
  auto parsed = json::parse(body);
  const json::Value* session = parsed ? parsed->find("activeSession") : nullptr;
  return fmt::format("ACTIVE_SESSION:{}|{}|{}",
                     string_member(session, "deviceName").value_or("another device"),
                     string_member(session, "lastSeenLabel").value_or("recently"),
                     bool_member(session, "isTracking").value_or(false));
}

// Today's total as the service counts it; none on any failure.
std::optional<std::int64_t> today_total(const net::Client& client, const std::string& base,
                                        const std::string& access_token) {
  auto answer = client.send({.method = net::Method::Get,
                             .url = base + std::string(kTodayTotalsPath),
                             .headers = {{"Authorization", "Bearer " + access_token}},
                             .timeout = kTodayTotalsTimeout});
  if (!answer || !is_success(answer->status)) return std::nullopt;
  auto parsed = json::parse(answer->body);
  if (!parsed) return std::nullopt;
  return int_member(&*parsed, "totalSeconds");
}

}  // namespace

state::UserInfo user_info_from_answer(const json::Value* user, std::string_view typed_email) {
  state::UserInfo info;
  info.user_id = int_member(user, "userId").value_or(0);
  info.employee_id = int_member(user, "employeeId").value_or(0);
  info.full_name = string_member(user, "fullName").value_or("User");
  info.email = string_member(user, "email").value_or(std::string(typed_email));
  info.user_timezone = string_member(user, "userTimezone");
  info.access_level = string_member(user, "accessLevel").value_or("user");
  info.organisation = string_member(user, "organisation").value_or("N/A");
  info.organisation_id = int_member(user, "organisationId").value_or(0);
  if (user) {
    if (const json::Value* v = user->find("organisationSettings")) info.organisation_settings = *v;
    if (const json::Value* v = user->find("videoRecordingSettings"))
      info.video_recording_settings = *v;
  }
  return info;
}

state::UserInfo user_info_from_cache(const storage::CachedUser& cached) {
  return state::UserInfo{.user_id = cached.user_id,
                         .employee_id = cached.employee_id,
                         .full_name = cached.full_name,
                         .email = cached.email,
                         .user_timezone = cached.user_timezone,
                         .access_level = cached.access_level,
                         .organisation = cached.organisation,
                         .organisation_id = cached.organisation_id,
                         .organisation_settings = cached.organisation_settings,
                         .video_recording_settings = cached.video_recording_settings};
}

Result<LoginResult> online_login(std::string_view email, std::string_view password,
                                 bool force_login, const network::NetworkSettings& settings) {
  const std::string base = network::api_base_url(settings);
  const std::string url = base + std::string(kLoginPath);
  console::outf("📡 Calling API: {}", url);
  const std::string user_agent = fmt::format("Vantrell-Desktop/{}", base::kAppVersion);

  auto client = net::Client::create({.timeout = kLoginTimeout});
  if (!client) return Err{fmt::format("Failed to create HTTP client: {}", client.error())};

  const std::string public_ip = public_address(*client, settings);
  console::outf("🌐 Public IP resolved: {}", public_ip);

  const std::string device_id = device::get_or_create_device_id();
  const std::string device_name = device::get_device_name();
  const json::Value body = json::Value::Object{
      {"deviceId", device_id},     {"deviceName", device_name}, {"email", email},
      {"forceLogin", force_login}, {"password", password},      {"publicIp", public_ip},
  };
  auto answer = client->send({.method = net::Method::Post,
                              .url = url,
                              .headers = {{"User-Agent", user_agent}},
                              .body = net::json_body(json::dump(body))});
  if (!answer) return Err{fmt::format("API request failed: {}", answer.error().message)};

  if (answer->status == 409) return Err{active_session_error(answer->body)};
  if (!is_success(answer->status)) {
    return Err{
        fmt::format("Login failed ({}): {}", net::status_text(answer->status), answer->body)};
  }

  auto parsed = json::parse(answer->body);
  if (!parsed) return Err{fmt::format("Failed to parse response: {}", parsed.error().text())};
  console::out("✅ API response received");

  auto tokens = read_answer_tokens(*parsed, "response");
  if (!tokens) return Err{tokens.error()};
  const std::int64_t expires_in = int_member(&*parsed, "expiresIn").value_or(kDefaultExpiresIn);
  state::UserInfo user = user_info_from_answer(parsed->find("user"), email);

  if (auto saved = save_offline_tokens(*tokens); !saved) {
    return Err{fmt::format("Failed to save tokens: {}", saved.error())};
  }
  console::out("✅ Tokens saved to keychain");

  std::optional<std::string> password_hash;
  if (auto hashed = storage::hash_password(password)) {
    password_hash = std::move(*hashed);
    console::out("✅ Password hashed for offline verification");
  } else {
    console::errf("⚠️ Failed to hash password for offline cache: {}", hashed.error());
  }

  storage::CachedUser cached{.email = user.email,
                             .user_id = user.user_id,
                             .employee_id = user.employee_id,
                             .full_name = user.full_name,
                             .user_timezone = user.user_timezone,
                             .access_level = user.access_level,
                             .organisation = user.organisation,
                             .organisation_id = user.organisation_id,
                             .organisation_settings = user.organisation_settings,
                             .video_recording_settings = user.video_recording_settings,
                             .cached_at = now_seconds(),
                             .last_online_login = now_seconds(),
                             .password_hash = std::move(password_hash)};
  if (auto saved = storage::save_cached_user(cached); !saved)
    return Err{fmt::format("Failed to save user cache: {}", saved.error())};
  console::out("✅ User cached to database");

  LoginResult result;
  result.mode = "online";
  result.user = std::move(user);
  result.today_total_seconds = today_total(*client, base, tokens->access_token);
  result.access_token = std::move(tokens->access_token);
  result.expires_in = expires_in;
  result.message = "Login successful";
  return result;
}

Result<LoginResult> login_desktop_offline(std::string_view email, std::string_view password,
                                          bool force_login,
                                          const network::NetworkSettings& settings) {
  console::outf("🔐 Starting login for: {}", email);
  if (network::check_api_health(settings).api_reachable) {
    console::out("🌐 Online mode - attempting API login");
    auto online = online_login(email, password, force_login, settings);
    if (!online) console::outf("❌ Online login failed: {}", online.error());
    return online;
  }
  console::out("📴 Offline mode - API not reachable, trying cached credentials");
  auto offline = offline_login(email, password);
  if (!offline) {
    console::outf("❌ Offline login failed: {}", offline.error());
    return Err{fmt::format(
        "Unable to login. Please check your internet connection and try again. Error: {}",
        offline.error())};
  }
  return offline;
}

Result<LoginResult> offline_login(std::string_view email, std::string_view password) {
  console::outf("📴 Attempting offline login for: {}", email);
  auto stored = has_stored_tokens();
  if (!stored) return Err{fmt::format("Failed to load tokens: {}", stored.error())};
  if (!*stored) return Err{std::string(kNoCachedSession)};

  auto has_user = storage::has_cached_user(email);
  if (!has_user) return Err{has_user.error()};
  if (!*has_user) {
    return Err{
        fmt::format("No cached profile found for {}. Please connect to internet to login.", email)};
  }
  auto cached = storage::load_cached_user(email);
  if (!cached) return Err{fmt::format("Failed to load user cache: {}", cached.error())};

  if (!cached->password_hash) {
    console::outf("⚠️ No password hash in cache for: {} — forcing online login", email);
    return Err{std::string(
        "Your offline session needs to be refreshed. Please connect to the internet and log in "
        "once to continue.")};
  }
  auto matches = storage::verify_password(password, *cached->password_hash);
  if (!matches) return Err{fmt::format("Password verification error: {}", matches.error())};
  if (!*matches) {
    console::outf("❌ Offline login rejected — incorrect password for: {}", email);
    return Err{std::string("Incorrect password.")};
  }
  console::outf("✅ Offline password verified for: {}", email);

  auto tokens = load_offline_tokens();
  if (!tokens) return Err{fmt::format("Failed to load tokens: {}", tokens.error())};
  // The last online login on this machine may have been another user's: never hand out
  // their tokens.
  auto token_email = sync::jwt_payload_email(tokens->access_token);
  if (!token_email || *token_email != cached->email) return Err{std::string(kNoCachedSession)};

  auto expired = is_access_token_expired();
  if (!expired) return Err{expired.error()};
  if (*expired) {
    console::out("⚠️ Access token expired");
    return Err{std::string("Session expired. Please connect to internet to refresh your session.")};
  }

  console::outf("✅ Loaded user from cache: {}", cached->full_name);
  const std::int64_t expires_in = seconds_left(tokens->access_token_expiry, now_seconds());
  LoginResult result;
  result.mode = "offline";
  result.user = user_info_from_cache(*cached);
  result.access_token = std::move(tokens->access_token);
  result.expires_in = expires_in;
  result.message =
      fmt::format("Logged in offline. Session valid for {} days.", expires_in / 86'400);
  return result;
}

Result<LoginResult> check_auth_status(const network::NetworkSettings& settings) {
  console::out("🔍 Checking authentication status");
  // A keyring that cannot be read (locked, or no service) says so: the tokens may be there.
  auto stored = has_stored_tokens();
  if (!stored) return Err{fmt::format("Failed to load tokens: {}", stored.error())};
  if (!*stored) return Err{std::string("Not logged in")};
  auto tokens = load_offline_tokens();
  if (!tokens) return Err{fmt::format("Failed to load tokens: {}", tokens.error())};

  auto access_expired = is_access_token_expired();
  if (!access_expired) return Err{access_expired.error()};
  if (*access_expired) {
    auto refresh_expired = is_refresh_token_expired();
    if (!refresh_expired) return Err{refresh_expired.error()};
    if (*refresh_expired) return Err{std::string("Session expired")};
  }

  auto email = sync::jwt_payload_email(tokens->access_token);
  if (!email) return Err{email.error()};
  auto cached = storage::load_cached_user(*email);
  if (!cached) return Err{fmt::format("Failed to load user: {}", cached.error())};

  const bool online = network::check_internet_connectivity(settings);
  LoginResult result;
  result.mode = online ? "online" : "offline";
  result.user = user_info_from_cache(*cached);
  result.expires_in = seconds_left(tokens->access_token_expiry, now_seconds());
  result.access_token = std::move(tokens->access_token);
  return result;
}

}  // namespace vl::auth::offline
