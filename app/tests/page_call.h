#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "commands/mod.h"
#include "commands/table.h"
#include "json/value.h"
#include "no_app.h"
#include "rt/runtime.h"

namespace vl::commands {

// Calls a command as the page does and waits for its answer: its JSON text, or "failed: "
// followed by the error.
class Page {
 public:
  Page() : dispatcher_(app_command_table(), managed_, app_, runtime_) {}

  std::string call(const std::string& command, const std::string& args = "{}") {
    std::promise<Answer> answered;
    auto future = answered.get_future();
    Invocation invocation;
    invocation.command = command;
    invocation.payload.args = *json::parse(args);
    invocation.window = "main";
    invocation.reply = Reply([&](Answer a) { answered.set_value(std::move(a)); });
    EXPECT_TRUE(dispatcher_.invoke_handler(invocation)) << command;
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no answer";
    Answer answer = future.get();
    return answer ? answer->text : "failed: " + answer.error();
  }

  NoApp& app() { return app_; }

 private:
  rt::Runtime runtime_{"page", 2};
  Managed managed_;
  NoApp app_;
  Dispatcher dispatcher_;
};

}  // namespace vl::commands
