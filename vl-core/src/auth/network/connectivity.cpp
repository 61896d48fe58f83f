#include "auth/network/connectivity.h"

#include <fmt/format.h>

#include <chrono>

#include "net/http.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace vl::auth::network {

ConnectivityStatus check_api_health(const NetworkSettings& settings) {
  // Taken first, so the response time includes building the client.
  const auto start = platform::clock().monotonic();
  const std::string url = api_base_url(settings) + "/health";

  auto client = net::Client::create({.timeout = settings.health_timeout});
  if (!client) {
    return {.error = fmt::format("Failed to create HTTP client: {}", client.error())};
  }
  // The answer's head is the verdict: the body is never read, so a body that stalls cannot
  // turn a service that answered into one that did not.
  auto answer = client->send({.method = net::Method::Get, .url = url, .read_body = false});
  if (!answer) {
    console::outf("❌ API is not reachable: {}", answer.error().message);
    return {.error = fmt::format("Connection failed: {}", answer.error().message)};
  }

  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock().monotonic() - start);
  const auto response_time_ms = static_cast<std::uint64_t>(elapsed.count());
  const int code = answer->status;
  if ((code >= 200 && code <= 299) || code == 404) {
    return {.is_online = true, .api_reachable = true, .response_time_ms = response_time_ms};
  }
  console::outf("⚠️ API responded with status: {}", net::status_text(code));
  return {.is_online = true,
          .api_reachable = false,
          .response_time_ms = response_time_ms,
          .error = fmt::format("API returned status: {}", net::status_text(code))};
}

std::string serialize_connectivity_status(const ConnectivityStatus& status) {
  return json::write_json(status);
}

bool check_internet_connectivity(const NetworkSettings& settings) {
  for (const std::string& endpoint : settings.public_probe_endpoints) {
    // A new client, and so a new connection, for every endpoint.
    auto client = net::Client::create({.timeout = settings.public_probe_timeout});
    if (!client) continue;
    if (client->send({.method = net::Method::Head, .url = endpoint})) return true;
  }
  console::out("❌ No internet connection detected");
  return false;
}

ConnectivityStatus test_network_status(const NetworkSettings& settings) {
  if (!check_internet_connectivity(settings)) return {.error = "No internet connection"};
  ConnectivityStatus status = check_api_health(settings);
  status.is_online = true;
  return status;
}

std::string test_is_online(const NetworkSettings& settings) {
  return check_internet_connectivity(settings) ? "✅ Device is online - Internet connection detected"
                                               : "❌ Device is offline - No internet connection";
}

std::string test_api_connectivity(const NetworkSettings& settings) {
  return api_connectivity_text(check_api_health(settings));
}

std::string api_connectivity_text(const ConnectivityStatus& status) {
  if (status.api_reachable)
    return fmt::format("✅ API is reachable!\nResponse time: {}ms",
                       status.response_time_ms.value_or(0));
  return fmt::format("❌ API is not reachable\nError: {}", status.error.value_or(""));
}

}  // namespace vl::auth::network
