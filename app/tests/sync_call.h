#pragma once

#include <chrono>
#include <future>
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

// Calls any command the way the main window's page calls it and waits for its answer, which
// an async command sends from its task later.
inline Answer call_and_wait(Dispatcher& dispatcher, std::string command, std::string_view args,
                            std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto answered = std::make_shared<std::promise<Answer>>();
  auto future = answered->get_future();
  Invocation invocation;
  invocation.command = command;
  invocation.payload.args = *json::parse(args);
  invocation.window = "main";
  invocation.reply = Reply([answered](Answer a) { answered->set_value(std::move(a)); });
  if (!dispatcher.invoke_handler(invocation)) return Err{"no command " + command};
  if (future.wait_for(limit) != std::future_status::ready) return Err{command + ": no answer"};
  return future.get();
}

// The answer's JSON text, or its error marked "error: ".
inline std::string answer_text(const Answer& answer) {
  return answer ? answer->text : "error: " + answer.error();
}

// The text of a successful answer (a JSON string), or a note of the failure.
inline std::string text_of(const Answer& answer) {
  if (!answer) return "failed: " + answer.error();
  auto value = json::parse(answer->text);
  if (!value || value->type() != json::Value::Type::String) return "not a text: " + answer->text;
  return value->as_string();
}

}  // namespace vl::commands
