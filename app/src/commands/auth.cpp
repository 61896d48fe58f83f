#include "commands/auth.h"

#include <atomic>
#include <optional>
#include <utility>

#include "auth/offline/login.h"
#include "auth/offline/refresh.h"
#include "auth/offline/token_store.h"
#include "device/identity.h"
#include "json/text.h"
#include "net/http.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/credentials/store.h"
#include "session/heartbeat.h"
#include "state/cells.h"
#include "state/current_user.h"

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

constexpr std::string_view kLogoutPath = "/api/v1/auth/desktop/session/logout";
constexpr std::chrono::milliseconds kLogoutTimeout{10'000};

// A sign-in's answer, or its failure text, from the blocking pool.
template <typename F>
rt::Task<Answer> answer_login(F login) {
  auto job = [login = std::move(login)]() -> Answer {
    auto result = login();
    if (!result) return Err{std::move(result).take_error()};
    return JsonText{commands_answers::serialize_login_result(*result)};
  };
  return answer_blocking(std::move(job));
}

void zero_daily_counters() {
  state::DAILY_TOTAL_SECONDS->store(0);
  state::DAILY_BREAK_SECONDS->store(0);
  state::TRACKED_DAY->lock()->clear();
}

// Raises today's total to the server's figure when that is larger, in one atomic step so that
// a tick counted meanwhile is never lost.
void seed_daily_total(std::uint64_t api) {
  auto& total = *state::DAILY_TOTAL_SECONDS;
  std::uint64_t local = total.load();
  while (api > local && !total.compare_exchange_weak(local, api)) {
  }
  if (api > local) console::outf("📊 Seeded today total from API: {}s (local was {}s)", api, local);
}

struct LoginStatus {
  bool logged_in = false;
  std::optional<std::uint64_t> api_total;
};

// Reads every argument before anything changes; then, logged in, puts the user in the
// current-user cell, raises the logged-in flag and starts the heartbeat (one task however
// often it is called); logged out, zeroes the counters and empties the user.
Result<LoginStatus> apply_login_status(Call& call, network::NetworkSettings settings) {
  auto value = call.arg<bool>("value");
  if (!value) return Err{value.error()};
  auto user = call.optional_arg<state::User>("user");
  if (!user) return Err{user.error()};
  auto api_total = call.optional_arg<std::uint64_t>("todayTotalFromApi");
  if (!api_total) return Err{api_total.error()};

  if (!*value) {
    zero_daily_counters();
    *state::CURRENT_USER->lock() = std::nullopt;
    state::LOGGED_IN->store(false);
    console::out("🔓 NATIVE: User logged out — daily counters zeroed");
    return LoginStatus{};
  }
  *state::CURRENT_USER->lock() = std::move(*user);
  state::LOGGED_IN->store(true);
  // The heartbeat task runs detached.
  (void)session::start_heartbeat(std::move(settings));
  return LoginStatus{.logged_in = true, .api_total = *api_total};
}

rt::Task<Status<>> load_totals(DailyTotalsLoader load) {
  if (!load) co_return ok_unit;
  co_return co_await load();
}

// Tells the service that this device's session ends; the outcome does not matter.
void send_logout_notice(const network::NetworkSettings& settings, const std::string& access_token) {
  const std::string device_id = device::get_or_create_device_id();
  const std::string url = network::api_base_url(settings) + std::string(kLogoutPath);
  auto client = net::Client::create({.timeout = kLogoutTimeout});
  if (!client) client = net::Client::create();
  if (!client) return;
  const json::Value body = json::Value::Object{{"deviceId", device_id}};
  (void)client->send({.method = net::Method::Post,
                      .url = url,
                      .headers = {{"Authorization", "Bearer " + access_token}},
                      .body = net::json_body(json::dump(body)),
                      .read_body = false});
}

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
  auto stored = offline::has_stored_tokens();
  if (!stored) return Err{stored.error()};
  if (!*stored) return Err{"❌ No tokens found in storage"};
  auto tokens = offline::load_offline_tokens();
  if (!tokens) return Err{tokens.error()};
  return json_text(fmt::format("✅ Tokens loaded!\nAccess: [{} chars]...\nRefresh: [{} chars]...",
                               tokens->access_token.size(), tokens->refresh_token.size()));
}

Answer test_clear_tokens(Call&) {
  if (auto cleared = offline::clear_offline_tokens(); !cleared) return Err{cleared.error()};
  return json_text(fmt::format("✅ All tokens cleared from {}!", platform::kCredentialStoreName));
}

rt::Task<Answer> login_desktop_offline(Call& call, network::NetworkSettings settings) {
  auto email = call.arg<std::string>("email");
  if (!email) co_return Err{email.error()};
  auto password = call.arg<std::string>("password");
  if (!password) co_return Err{password.error()};
  auto force = call.optional_arg<bool>("forceLogin");
  if (!force) co_return Err{force.error()};
  auto login = [email = *email, password = *password, force = force->value_or(false), settings] {
    return offline::login_desktop_offline(email, password, force, settings);
  };
  co_return co_await answer_login(std::move(login));
}

rt::Task<Answer> test_force_offline_login(Call& call) {
  auto email = call.arg<std::string>("email");
  if (!email) co_return Err{email.error()};
  auto password = call.arg<std::string>("password");
  if (!password) co_return Err{password.error()};
  auto login = [email = *email, password = *password] {
    console::out("🧪 FORCING offline login (skipping network check)");
    return offline::offline_login(email, password);
  };
  co_return co_await answer_login(std::move(login));
}

rt::Task<Answer> get_desktop_auth_status(Call&, network::NetworkSettings settings) {
  auto status = [settings] { return offline::check_auth_status(settings); };
  co_return co_await answer_login(std::move(status));
}

rt::Task<Answer> set_login_status(Call& call, network::NetworkSettings settings,
                                  DailyTotalsLoader load_daily_totals) {
  auto applied = apply_login_status(call, std::move(settings));
  if (!applied) co_return Err{std::move(applied).take_error()};
  if (!applied->logged_in) co_return json_null();

  Status<> loaded = co_await load_totals(std::move(load_daily_totals));
  if (loaded) {
    console::out("✅ Daily totals loaded for new user");
  } else {
    console::errf("⚠️ Failed to load daily totals on login: {}", loaded.error());
    zero_daily_counters();
  }
  if (applied->api_total) seed_daily_total(*applied->api_total);
  console::out("🔐 NATIVE: User logged in — daily totals loaded");
  co_return json_null();
}

rt::Task<Answer> logout_desktop(Call&, network::NetworkSettings settings) {
  // The counters go before any credential is touched.
  zero_daily_counters();
  state::TRACKING_REPORTED.store(false);
  console::out("🔓 NATIVE: logout_desktop — counters zeroed before credential cleanup");
  session::stop_heartbeat();

  auto forget = [settings]() -> Answer {
    // The notice needs the tokens it is about to delete.
    if (auto tokens = offline::load_offline_tokens())
      send_logout_notice(settings, tokens->access_token);
    console::out("🚪 Logging out and clearing cached data");
    // A token that could not be deleted (a locked keyring) would sign the next start in
    // again: the logout failed. An entry that was already gone is no failure.
    if (auto cleared = offline::clear_offline_tokens(); !cleared) return Err{cleared.error()};
    console::out("✅ Logout successful");
    return json_text(std::string("Logged out successfully"));
  };
  co_return co_await answer_blocking(std::move(forget));
}

rt::Task<Answer> refresh_desktop_tokens(Call&, network::NetworkSettings settings) {
  auto refresh = [settings] { return offline::refresh_desktop_tokens(settings); };
  co_return co_await answer_login(std::move(refresh));
}

}  // namespace vl::commands
