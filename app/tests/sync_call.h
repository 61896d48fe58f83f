#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/mod.h"
#include "json/value.h"

namespace vl::commands {

// Calls a command that answers at once, the way the main window's page calls it.
inline Answer call_sync(Dispatcher& dispatcher, std::string command, std::string_view args) {
  std::optional<Answer> answer;
  // Filled field by field: a designated initialiser here warns in release builds.
  Invocation invocation;
  invocation.command = command;
  invocation.payload.args = *json::parse(args);
  invocation.window = "main";
  invocation.reply = Reply([&](Answer a) { answer = std::move(a); });
  if (!dispatcher.invoke_handler(invocation)) return Err{"no command " + command};
  return answer.value_or(Err{command + " did not answer before returning"});
}

}  // namespace vl::commands
