#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/invocation.h"
#include "config/capabilities.h"

namespace vl::shell {

// The application's pages are served under this scheme and origin.
inline constexpr std::string_view kScheme = "vantrell";
inline constexpr std::string_view kOrigin = "vantrell://localhost";

// The script world where alone the shell's message handler exists, with the bridge the
// shell injects into its own pages' top frames; a page of another origin, or a frame inside
// a page, has no way to the handler.
inline constexpr std::string_view kBridgeWorld = "vantrell-bridge";

// The longest message (JSON text, in UTF-16 units) the shell reads; a longer one is refused
// before any of it is read.
inline constexpr std::size_t kMaxMessageLength = 4u << 20;

// True when `uri` is one of the application's own pages.
bool is_app_page(std::string_view uri);

// True for an address a window may navigate to: the application's own pages, the empty
// document, and blob addresses the application's pages made.
bool may_navigate_to(std::string_view uri);

// The address of a page given relative to the application origin ("index.html#/countdown").
std::string page_uri(std::string_view relative);

// The command dispatcher: false when it knows no command of that name.
using InvokeHandler = std::function<bool(commands::Invocation&)>;

// One call from a page: refused with "Command {} not allowed by ACL" unless granted to the
// calling window and origin, then dispatched; a name nobody knows is answered with
// "Command {} not found".
void route_invocation(const config::Capabilities& capabilities, const InvokeHandler& handler,
                      commands::Invocation invocation, bool local_origin);

// The message the bridge posts, the JSON text {"cmd": name, "args": {...}} (or {"cmd": name,
// "raw": true} for a call whose arguments were bytes), read into name and payload; a missing
// or non-object "args" is an empty argument object.
struct Message {
  std::string command;
  commands::Payload payload;
};
Result<Message> parse_message(std::string_view json_text);

// What the page's bridge receives: {"ok": value} or {"err": text}.
std::string reply_json(const commands::Answer& answer);

// The script that hands an event to a page's listeners; run in the bridge's world. A lasting
// event is remembered by the page and handed to listeners that come later.
std::string event_script(std::string_view event, const commands::JsonText& payload,
                         bool lasting = false);

}  // namespace vl::shell
