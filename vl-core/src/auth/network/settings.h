#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vl::auth::network {

// Addresses and time limits of the service and the public services the agent asks.
// Tests point them at a local fake.
struct NetworkSettings {
  // The service's base URL when API_BASE_URL is unset.
  std::string default_api_base_url = "https://app.vantrell.com";
  // The base of the upload token's refresh when API_BASE_URL is unset: a local development
  // server.
  std::string development_api_base_url = "http://localhost:5000";
  // Asked with HEAD in this order; any answer means the device is online.
  std::vector<std::string> public_probe_endpoints = {
      "https://www.google.com",
      "https://www.cloudflare.com",
      "https://1.1.1.1",
  };
  // Answers the caller's public address as the plain-text body of a GET on its root.
  std::string ip_echo_url = "https://api.ipify.org";

  std::chrono::milliseconds health_timeout{5000};
  std::chrono::milliseconds public_probe_timeout{3000};

  // The plain internet check asks this page with GET; a 2xx answer within the limit means
  // online.
  std::string network_check_url = "https://www.google.com";
  std::chrono::milliseconds network_check_timeout{3000};
};

// API_BASE_URL when it is set (and valid UTF-8), else the default; read afresh on every
// call and used unchanged.
std::string api_base_url(const NetworkSettings& settings);

// Builds with VL_TEST_HOOKS let VL_PUBLIC_PROBES ("url,url") stand for the public services the
// online checks ask (the first also answers the address echo), so an end-to-end test runs
// the real program without the internet.
// Other builds leave the settings as they are.
void load_probe_overrides(NetworkSettings& settings);

}  // namespace vl::auth::network
