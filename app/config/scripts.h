#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vl::config {

// A script the shell injects into every page at document start.
struct InjectedScript {
  std::string_view name;
  std::string_view source;
};

// The global script object first, then the interfaces of the shell's services (start at
// login, notifications, opener, operating-system information, key-value store, updater),
// each of which installs itself only when the global object exists.
std::span<const InjectedScript> global_scripts();

// The script that carries the global object's calls to the shell and the shell's answers
// and events back; the shell runs it in a script world of its own (see shell/invoke.h).
std::string_view bridge_script();

// The policy source admitting `source`: "'sha256-" + base64 of its SHA-256 digest + "'".
std::string script_hash(std::string_view source);

}  // namespace vl::config

namespace vl::config {

// The script that tells a window's page its own label (window.__vlWindowLabel), injected at
// document start beside the global scripts.
std::string window_label_script(std::string_view label);

}  // namespace vl::config
