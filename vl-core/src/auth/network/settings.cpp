#include "auth/network/settings.h"

#include "platform/env.h"

namespace vl::auth::network {

std::string api_base_url(const NetworkSettings& settings) {
  return platform::env().get("API_BASE_URL").value_or(settings.default_api_base_url);
}

}  // namespace vl::auth::network
