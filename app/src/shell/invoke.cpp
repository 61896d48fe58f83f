#include "shell/invoke.h"

#include <fmt/format.h>

#include "json/text.h"
#include "json/value.h"

namespace vl::shell {

bool is_app_page(std::string_view uri) {
  return uri.starts_with(kOrigin) && (uri.size() == kOrigin.size() || uri[kOrigin.size()] == '/');
}

bool may_navigate_to(std::string_view uri) {
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  if (uri.starts_with("blob:")) uri.remove_prefix(5);
  return is_app_page(uri);
}

std::string page_uri(std::string_view relative) { return fmt::format("{}/{}", kOrigin, relative); }

void route_invocation(const config::Capabilities& capabilities, const InvokeHandler& handler,
                      commands::Invocation invocation, bool local_origin) {
  auto allowed = capabilities.check(invocation.command, invocation.window, local_origin);
  if (!allowed) {
    invocation.reply(Err{allowed.error()});
    return;
  }
  if (handler && handler(invocation)) return;
  invocation.reply(Err{fmt::format("Command {} not found", invocation.command)});
}

Result<Message> parse_message(std::string_view json_text) {
  auto parsed = json::parse(json_text);
  if (!parsed) return Err{"malformed command call: " + parsed.error().text()};
  const json::Value* cmd = parsed->find("cmd");
  if (!cmd || cmd->type() != json::Value::Type::String) {
    return Err{std::string("malformed command call: no command name")};
  }
  Message message{.command = cmd->as_string(), .payload = {}};
  if (const json::Value* args = parsed->find("args"); args && args->is_object()) {
    message.payload.args = *args;
  }
  const json::Value* raw = parsed->find("raw");
  message.payload.raw_bytes = raw && raw->type() == json::Value::Type::Bool && raw->as_bool();
  return message;
}

std::string reply_json(const commands::Answer& answer) {
  std::string out;
  if (answer) {
    out = "{\"ok\":" + answer->text + "}";
  } else {
    out = "{\"err\":";
    json::append_string(out, answer.error());
    out += "}";
  }
  return out;
}

std::string event_script(std::string_view event, const commands::JsonText& payload, bool lasting) {
  std::string script = "window.__vlDeliver?.(";
  json::append_string(script, event);
  script += ",";
  script += payload.text;
  script += lasting ? ",true);" : ");";
  return script;
}

}  // namespace vl::shell
