#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_map.h"
#include "base/result.h"
#include "config/capabilities.h"
#include "config/scripts.h"
#include "json/value.h"

namespace vl::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// "MAJOR.MINOR.PATCH", digits only.
Result<SemVer> parse_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// One window the shell creates at start-up. Sizes are logical pixels.
struct WindowConfig {
  std::string label;
  std::string url;  // relative to the application origin
  std::string title;
  int width = 800;
  int height = 600;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool drag_drop = true;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool scripts_disabled = false;
  bool link_preview = true;
  bool autofill = true;
};

// Settings used only when building.
struct BuildSettings {
  std::string dev_url;
  std::string frontend_dist;
};

// The application's compiled-in configuration, built once at start-up and read-only after.
struct Context {
  std::string identifier;
  std::string product_name;
  std::string version;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  // The policy of every page, without the script hashes; see script_hashes.
  std::string content_security_policy;
  BuildSettings build;
  std::vector<std::string> bundle_icons;
  // Service name to its configuration ("notification", "updater").
  std::map<std::string, json::Value, std::less<>> services;
  // 32 x 32 RGBA pixels.
  std::span<const unsigned char> icon;
  Capabilities capabilities;
  std::span<const InjectedScript> global_scripts;
  // One policy source per global script, in the same order.
  std::vector<std::string> script_hashes;
  // Per-page hashes by page key.
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes;
  const assets::AssetMap* assets = nullptr;

  const WindowConfig* window(std::string_view label) const;
};

inline constexpr int kIconSize = 32;

// Assembles the context around the embedded front end, which must outlive it.
Result<Context> build_app_context(const assets::AssetMap& assets);

}  // namespace vl::config
