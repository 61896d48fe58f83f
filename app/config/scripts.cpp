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

// The global object: the page's one way to invoke a command and to hear native events, and
// a place for the services' interfaces. It talks to the bridge (below) in the page's own
// window: {vl: "call", id, text} out; {vl: "reply", id, reply} and {vl: "event", event,
// payload, lasting} back. A reply is {ok: value} or {err: text}; invoke resolves with the value
// or rejects with the text. A lasting event (an outcome of the start-up that stays true) is
// remembered: a listener that comes later hears it at once, and the same outcome said again
// is not heard twice.
constexpr std::string_view kCore = R"js((() => {
  if (window.vlShell) return;
  const origin = window.location.origin;
  const pending = new Map();
  const listeners = new Map();
  const lasting = new Map();
  let last = 0;
  const settle = (call, reply) => {
    if (reply && typeof reply === "object" && !Array.isArray(reply)) {
      if ("err" in reply) return call.reject(String(reply.err));
      if ("ok" in reply) return call.resolve(reply.ok);
    }
    call.reject(`Malformed reply to ${call.cmd}`);
  };
  const call = (event, handler, payload) => {
    try {
      handler(payload);
    } catch (error) {
      console.error(`❌ Bridge: handler of ${event} failed:`, error);
    }
  };
  const deliver = (event, payload, isLasting) => {
    if (isLasting) {
      const text = JSON.stringify(payload);
      if (lasting.get(event)?.text === text) return;
      lasting.set(event, { text, payload });
    }
    for (const handler of [...(listeners.get(event) ?? [])]) call(event, handler, payload);
  };
  window.addEventListener("message", (message) => {
    if (message.source !== window || message.origin !== origin) return;
    const data = message.data;
    if (data?.vl === "reply") {
      const call = pending.get(data.id);
      if (!call) return;
      pending.delete(data.id);
      settle(call, data.reply);
    } else if (data?.vl === "event" && typeof data.event === "string") {
      deliver(data.event, data.payload, data.lasting === true);
    }
  });
  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      let text;
      try {
        text = JSON.stringify(raw ? { cmd, raw: true } : { cmd, args });
      } catch (error) {
        reject(String(error?.message ?? error));
        return;
      }
      const id = ++last;
      pending.set(id, { cmd, resolve, reject });
      window.postMessage({ vl: "call", id, text }, origin);
    });
  const listen = (event, handler) => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    const heard = lasting.get(event);
    // Unless the outcome changed meanwhile: the entry heard the new one live.
    if (heard) {
      queueMicrotask(() => {
        if (set.has(entry) && lasting.get(event) === heard) call(event, entry, heard.payload);
      });
    }
    return () => set.delete(entry);
  };
  const plugin = (area) => (command, args) => invoke(`plugin:${area}|${command}`, args);
  Object.defineProperty(window, "vlShell", {
    value: Object.freeze({ invoke, listen, plugin, services: {} }),
    enumerable: false,
  });
})();)js";

// The bridge, in a script world of its own where alone the shell's message handler exists:
// the shell injects it into the top frame of its own pages only, so no other page or frame
// can reach the handler. It carries the global object's calls to the shell and the shell's
// answers and events back.
constexpr std::string_view kBridge = R"js((() => {
  const handler = window.webkit?.messageHandlers?.vl;
  if (!handler) return;
  const origin = window.location.origin;
  const post = (data) => window.postMessage(data, origin);
  window.addEventListener("message", (message) => {
    if (message.source !== window || message.origin !== origin) return;
    const data = message.data;
    if (data?.vl !== "call" || typeof data.text !== "string") return;
    handler.postMessage({ origin: window.location.origin, text: data.text }).then(
      (reply) => post({ vl: "reply", id: data.id, reply }),
      (error) => post({ vl: "reply", id: data.id, reply: { err: String(error?.message ?? error) } }),
    );
  });
  Object.defineProperty(window, "__vlDeliver", {
    value: (event, payload, lasting) =>
      post({ vl: "event", event, payload, lasting: lasting === true }),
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
    ...(window.__vlOsInfo ?? {}),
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

std::string_view bridge_script() { return kBridge; }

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
