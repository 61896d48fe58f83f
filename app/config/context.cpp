#include "config/context.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "base/version.h"

namespace vl::config {
namespace {

constexpr std::array<unsigned char, kIconSize* kIconSize* 4> kIcon = {
#include "config/icon_pixels.inc"
};

constexpr std::string_view kProductName = "Vantrell Desktop App";
constexpr std::string_view kVersion = base::kAppVersion;

// Deployment hosts of the policy and the updater.
constexpr std::string_view kSite = "https://vantrell.com";
constexpr std::string_view kStorageHost = "https://media.vantrell.cloud";

std::string content_security_policy() {
  const std::array<std::pair<std::string_view, std::string>, 7> directives{{
      {"default-src", "'self'"},
      {"font-src", "'self' https://fonts.gstatic.com"},
      {"style-src", "'self' 'unsafe-inline' https://fonts.googleapis.com"},
      {"script-src", "'self' 'unsafe-inline'"},
      {"img-src", fmt::format("'self' data: https://flagcdn.com {}", kStorageHost)},
      {"connect-src",
       fmt::format("'self' ipc: http://ipc.localhost vantrell: http://vantrell.localhost "
                   "http://localhost:5000 http://localhost:5001 http://localhost:8787 "
                   "https://api.ipify.org https://app.vantrell.com https://test.vantrell.com "
                   "{} https://api.vantrell.cloud https://github.com "
                   "https://www.google.com/favicon.ico",
                   kSite)},
      {"media-src", fmt::format("'self' {}", kStorageHost)},
  }};
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += ' ';
    policy += fmt::format("{} {};", name, sources);
  }
  return policy;
}

std::vector<WindowConfig> windows() {
  WindowConfig main{.label = "main",
                    .url = "index.html",
                    .title = std::string(kProductName),
                    .width = 1200,
                    .height = 700};
  WindowConfig countdown{.label = "countdown",
                         .url = "index.html#/countdown",
                         .title = "Countdown Overlay",
                         .width = 400,
                         .height = 220,
                         .center = true,
                         .resizable = false,
                         .minimizable = false,
                         .visible = false,
                         .decorations = false,
                         .transparent = true,
                         .skip_taskbar = true,
                         .drag_drop = false};
  return {std::move(main), std::move(countdown)};
}

json::Value updater_config() {
  json::Value::Object windows_settings{{"installMode", "passive"}};
  // This build's own release description; its package replaces the program file.
  json::Value::Object linux_settings{
      {"endpoint", fmt::format("{}/downloads/linux/latest.json", kSite)}};
  json::Value::Object updater{
      {"endpoints", json::Value::Array{fmt::format("{}/downloads/windows/latest.json", kSite),
                                       fmt::format("{}/downloads/macos/latest.json", kSite)}},
      {"pubkey", VL_UPDATE_PUBKEY},
      {"windows", std::move(windows_settings)},
      {"linux", std::move(linux_settings)},
  };
  return updater;
}

bool is_page_address(std::string_view url) {
  // Relative to the application origin: no scheme, no leading slash.
  return !url.empty() && url.front() != '/' && url.find("://") == std::string_view::npos;
}

}  // namespace

Result<SemVer> parse_version(std::string_view text) {
  std::array<std::uint64_t, 3> parts{};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return Err{fmt::format("invalid version {}", text)};
      ++p;
    }
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc{} || next == p) return Err{fmt::format("invalid version {}", text)};
    p = next;
  }
  if (p != end) return Err{fmt::format("invalid version {}", text)};
  return SemVer{parts[0], parts[1], parts[2]};
}

const WindowConfig* Context::window(std::string_view label) const {
  for (const WindowConfig& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

Result<Context> build_app_context(const assets::AssetMap& assets) {
  auto version = parse_version(kVersion);
  if (!version) return Err{version.error()};

  Context ctx;
  ctx.identifier = "com.vantrell.app";
  ctx.product_name = kProductName;
  ctx.version = kVersion;
  ctx.package = PackageInfo{.name = std::string(kProductName),
                            .version = *version,
                            .authors = "Vantrell",
                            .description = "A Shell App",
                            .package_name = "vantrellapp"};
  ctx.windows = windows();
  for (const WindowConfig& w : ctx.windows) {
    if (!is_page_address(w.url)) return Err{fmt::format("invalid page address {}", w.url)};
  }
  ctx.content_security_policy = content_security_policy();
  ctx.build = BuildSettings{.dev_url = "http://localhost:1420/", .frontend_dist = "../dist"};
  ctx.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.icns", "icons/icon.ico"};
  ctx.services.emplace("notification", nullptr);
  ctx.services.emplace("updater", updater_config());
  ctx.icon = kIcon;
  ctx.capabilities = app_capabilities();
  ctx.global_scripts = global_scripts();
  for (const InjectedScript& script : ctx.global_scripts) {
    ctx.script_hashes.push_back(script_hash(script.source));
  }
  ctx.page_hashes.emplace("/index.html", std::vector<std::string>{});
  ctx.assets = &assets;
  return ctx;
}

}  // namespace vl::config
