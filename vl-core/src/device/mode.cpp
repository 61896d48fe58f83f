#include "device/mode.h"

#include "platform/console.h"
#include "platform/env.h"

namespace vl::device {

namespace {

bool development_mode(bool report) {
  auto& env = platform::env();
  std::string dev_mode = env.get("DEV_MODE").value_or("");
  std::string api_base = env.get("API_BASE_URL").value_or(std::string(kDevelopmentApiBaseUrl));
  if (report) {
    console::outf("🐛 Debug - DEV_MODE env var: '{}'", dev_mode);
    console::outf("🐛 Debug - API_BASE_URL: '{}'", api_base);
  }
  bool dev = dev_mode == "1" || api_base.find("localhost") != std::string::npos ||
             api_base.find("127.0.0.1") != std::string::npos;
  if (report) console::outf("🐛 Debug - is_development_mode result: {}", dev);
  return dev;
}

}  // namespace

bool is_development_mode() { return development_mode(/*report=*/true); }

bool is_development_mode_quietly() { return development_mode(/*report=*/false); }

}  // namespace vl::device
