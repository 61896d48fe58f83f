#include "auth/network/settings.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"

namespace vl::auth::network {

std::string api_base_url(const NetworkSettings& settings) {
  return platform::env().get("API_BASE_URL").value_or(settings.default_api_base_url);
}

void load_probe_overrides([[maybe_unused]] NetworkSettings& settings) {
#ifdef VL_PROBE_OVERRIDES
  auto text = platform::env().get("VL_PUBLIC_PROBES");
  if (!text || text->empty()) return;
  std::vector<std::string> urls;
  for (std::size_t at = 0; at <= text->size();) {
    std::size_t end = text->find(',', at);
    if (end == std::string::npos) end = text->size();
    if (end > at) urls.push_back(text->substr(at, end - at));
    at = end + 1;
  }
  if (urls.empty()) return;
  settings.public_probe_endpoints = urls;
  settings.network_check_url = urls.front();
  settings.ip_echo_url = urls.front();
  console::outf("🌐 Public probes overridden: {}", *text);
#endif
}

}  // namespace vl::auth::network
