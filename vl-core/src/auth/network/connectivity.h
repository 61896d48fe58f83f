#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "auth/network/settings.h"
#include "json/record.h"

namespace vl::auth::network {

// What the health check found.
struct ConnectivityStatus {
  bool is_online = false;                           // an HTTP answer came back, whatever its status
  bool api_reachable = false;                       // the status counts as healthy
  std::optional<std::uint64_t> response_time_ms{};  // start of the check to the answer
  std::optional<std::string> error{};               // absent when the service is reachable

  friend bool operator==(const ConnectivityStatus&, const ConnectivityStatus&) = default;
};

// The answer of test_network_status, keys in this order.
constexpr auto json_fields(json::Tag<ConnectivityStatus>) {
  using R = ConnectivityStatus;
  using json::field;
  return json::record("ConnectivityStatus", field("is_online", &R::is_online),
                      field("api_reachable", &R::api_reachable),
                      field("response_time_ms", &R::response_time_ms), field("error", &R::error));
}

std::string serialize_connectivity_status(const ConnectivityStatus& status);

// Asks "{base}/health" with GET (5 s). Healthy: 200 to 299, or 404 (no health route).
// Never fails; every failure is part of the answer. Blocking.
ConnectivityStatus check_api_health(const NetworkSettings& settings = {});

// Asks the public endpoints with HEAD in turn (3 s each), stopping at the first answer of
// any status. Blocking.
bool check_internet_connectivity(const NetworkSettings& settings = {});

// Bodies of the diagnostic commands; each always succeeds.
ConnectivityStatus test_network_status(const NetworkSettings& settings = {});
std::string test_is_online(const NetworkSettings& settings = {});
std::string test_api_connectivity(const NetworkSettings& settings = {});

// The answer of test_api_connectivity for a health record.
std::string api_connectivity_text(const ConnectivityStatus& status);

}  // namespace vl::auth::network
