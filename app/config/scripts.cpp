#include "config/scripts.h"

#include <sodium.h>

#include <array>

#include "json/value.h"

namespace vl::config {
namespace {

#if defined(__x86_64__)
#define VL_ARCH "x86_64"
#elif defined(__aarch64__)
#define VL_ARCH "aarch64"
#else
#define VL_ARCH "unknown"
#endif

// The global object: one way to invoke a command and a place for the services' interfaces.
constexpr std::string_view kCore = R"js((() => {
  if (window.vlShell) return;
  const invoke = async (cmd, args = {}) => {
    const handler = window.webkit?.messageHandlers?.vl;
    if (!handler) throw `Native bridge unavailable: ${cmd}`;
    const reply = await handler.postMessage({ cmd, args });
    if (reply && typeof reply === "object" && "err" in reply) throw reply.err;
    return reply?.ok;
  };
  const plugin = (area) => (command, args) => invoke(`plugin:${area}|${command}`, args);
  Object.defineProperty(window, "vlShell", {
    value: Object.freeze({ invoke, plugin, services: {} }),
    enumerable: false,
  });
})();)js";

constexpr std::string_view kAutostart = R"js((() => {
  const shell = window.vlShell;
  if (!shell) return;
  const call = shell.plugin("autostart");
  shell.services.autostart = Object.freeze({
    enable: () => call("enable"),
    disable: () => call("disable"),
    isEnabled: () => call("is_enabled"),
  });
})();)js";

constexpr std::string_view kNotification = R"js((() => {
  const shell = window.vlShell;
  if (!shell) return;
  const call = shell.plugin("notification");
  shell.services.notification = Object.freeze({
    isPermissionGranted: () => call("is_permission_granted"),
    requestPermission: () => call("request_permission"),
    notify: (options) => call("notify", { options }),
  });
})();)js";

constexpr std::string_view kOpener = R"js((() => {
  const shell = window.vlShell;
  if (!shell) return;
  const call = shell.plugin("opener");
  shell.services.opener = Object.freeze({
    openUrl: (url) => call("open_url", { url }),
    openPath: (path) => call("open_path", { path }),
    revealItemInDir: (path) => call("reveal_item_in_dir", { path }),
  });
})();)js";

constexpr std::string_view kOs = R"js((() => {
  const shell = window.vlShell;
  if (!shell) return;
  shell.services.os = Object.freeze({
    platform: "linux",
    family: "unix",
    arch: ")js" VL_ARCH R"js(",
  });
})();)js";

constexpr std::string_view kStore = R"js((() => {
  const shell = window.vlShell;
  if (!shell) return;
  const call = shell.plugin("store");
  shell.services.store = Object.freeze({
    load: (path) => call("load", { path }),
    get: (rid, key) => call("get", { rid, key }),
    set: (rid, key, value) => call("set", { rid, key, value }),
    delete: (rid, key) => call("delete", { rid, key }),
    save: (rid) => call("save", { rid }),
  });
})();)js";

constexpr std::string_view kUpdater = R"js((() => {
  const shell = window.vlShell;
  if (!shell) return;
  const call = shell.plugin("updater");
  shell.services.updater = Object.freeze({
    check: () => call("check"),
    downloadAndInstall: () => call("download_and_install"),
  });
})();)js";

constexpr std::array kScripts = {
    InjectedScript{"core", kCore},
    InjectedScript{"autostart", kAutostart},
    InjectedScript{"notification", kNotification},
    InjectedScript{"opener", kOpener},
    InjectedScript{"os", kOs},
    InjectedScript{"store", kStore},
    InjectedScript{"updater", kUpdater},
};

}  // namespace

std::span<const InjectedScript> global_scripts() { return kScripts; }

std::string script_hash(std::string_view source) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(source.data()),
                     source.size());
  std::array<char,
             sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
      text{};
  sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(text.data()) + "'";
}

}  // namespace vl::config

namespace vl::config {

std::string window_label_script(std::string_view label) {
  return "Object.defineProperty(window, \"__vlWindowLabel\", {value: " +
         json::dump(json::Value(label)) + ", enumerable: false});";
}

}  // namespace vl::config
