#include "application.h"

#include "rt/runtime.h"

namespace vl::app {
namespace {

// The update commands read this build's release description and the signing key from the
// context, unless the options name their own.
commands::CommandSettings with_updater(commands::CommandSettings settings,
                                       const config::Context& context) {
  if (!settings.updater.endpoints.empty()) return settings;
  auto found = context.services.find("updater");
  if (found == context.services.end()) return settings;
  const json::Value& updater = found->second;
  const json::Value* linux_settings = updater.find("linux");
  const json::Value* endpoint = linux_settings ? linux_settings->find("endpoint") : nullptr;
  if (endpoint && endpoint->type() == json::Value::Type::String)
    settings.updater.endpoints.push_back(endpoint->as_string());
  const json::Value* pubkey = updater.find("pubkey");
  if (pubkey && pubkey->type() == json::Value::Type::String)
    settings.updater.pubkey = pubkey->as_string();
  return settings;
}

}  // namespace

Application::Application(const config::Context& context, ApplicationOptions options)
    : shell_(context, shell::ShellOptions{.data_dir = std::move(options.web_data_dir)}),
      dispatcher_(commands::app_command_table(with_updater(std::move(options.commands), context)),
                  managed_, shell_, rt::shell()) {
  shell_.set_invoke_handler(
      [this](commands::Invocation& invocation) { return dispatcher_.invoke_handler(invocation); });
}

}  // namespace vl::app
