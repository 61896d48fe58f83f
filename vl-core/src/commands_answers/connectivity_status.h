#pragma once

// The answer of test_network_status.

#include <string>

#include "auth/network/connectivity.h"
#include "json/record.h"

namespace vl::auth::network {

constexpr auto json_fields(json::Tag<ConnectivityStatus>) {
  using R = ConnectivityStatus;
  using json::field;
  return json::record("ConnectivityStatus", field("is_online", &R::is_online),
                      field("api_reachable", &R::api_reachable),
                      field("response_time_ms", &R::response_time_ms), field("error", &R::error));
}

}  // namespace vl::auth::network

namespace vl::commands_answers {

std::string serialize_connectivity_status(const auth::network::ConnectivityStatus& status);

}  // namespace vl::commands_answers
