#include "application.h"

#include "rt/runtime.h"

namespace vl::app {

Application::Application(const config::Context& context, ApplicationOptions options)
    : shell_(context, shell::ShellOptions{.data_dir = std::move(options.web_data_dir)}),
      dispatcher_(commands::app_command_table(std::move(options.commands)), managed_, shell_,
                  rt::shell()) {
  shell_.set_invoke_handler(
      [this](commands::Invocation& invocation) { return dispatcher_.invoke_handler(invocation); });
}

}  // namespace vl::app
