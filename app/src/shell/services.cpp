#include "shell/services.h"

#include <fmt/format.h>

#include "platform/console.h"
#include "platform/paths.h"
#include "rt/runtime.h"
#include "rt/task.h"
#include "shell/shell.h"

namespace vl::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The macOS privacy permissions: Linux asks for none, so each reads as granted.
std::optional<commands::Answer> invoke_macos_permissions(std::string_view command) {
  if ((command.starts_with("check_") || command.starts_with("request_")) &&
      command.ends_with("_permission")) {
    return commands::Answer(commands::json_text(true));
  }
  return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<ShellServices>> ShellServices::create(ServicesOptions options) {
  std::unique_ptr<SingleInstance> instance = std::move(options.instance);
  if (!instance) {
    auto claimed = SingleInstance::claim(options.data_dir, options.start);
    if (!claimed) return Err{"Single instance: " + claimed.error()};
    if (!*claimed) return std::unique_ptr<ShellServices>();
    instance = std::move(*claimed);
  }
  std::unique_ptr<ShellServices> services(new ShellServices(options));
  services->single_instance_ = std::move(instance);
  services->single_instance_->set_callback(std::move(options.on_second_instance));
  return services;
}

ShellServices::ShellServices(ServicesOptions& options)
    : notifications_(std::make_shared<Notifications>(options.app_name)),
      opener_(std::move(options.opener_scope), std::move(options.launcher)),
      autostart_(std::move(options.autostart)),
      stores_(options.data_dir),
      os_info_(collect_os_info()) {}

ShellServices::~ShellServices() = default;

void ShellServices::attach(Shell& shell) {
  shell.set_service_handler(
      [this](commands::Invocation& invocation) { return handle(invocation); });
  shell.set_new_window_handler([this](std::string_view uri) { open_new_window_link(uri); });
  shell.add_page_script(os_info_script(os_info_));
}

void ShellServices::add_area(std::string area, AreaHandler handler) {
  areas_.insert_or_assign(std::move(area), std::move(handler));
}

void ShellServices::set_second_instance_callback(SecondInstanceCallback callback) {
  if (single_instance_) single_instance_->set_callback(std::move(callback));
}

void ShellServices::open_new_window_link(std::string_view uri) {
  if (auto opened = opener_.open_url(uri); !opened) {
    console::errf("⚠️ Link not opened: {}", opened.error());
  }
}

bool ShellServices::handle(commands::Invocation& invocation) {
  std::string_view name = invocation.command;
  if (!name.starts_with(kPluginPrefix)) return false;
  name.remove_prefix(kPluginPrefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return false;
  const std::string_view area = name.substr(0, bar);
  const std::string_view command = name.substr(bar + 1);
  const json::Value& args = invocation.payload.args;

  std::optional<commands::Answer> answer;
  if (area == "store") {
    answer = stores_.invoke(command, args);
  } else if (area == "notification") {
    if (command == "notify") {
      auto content = Notifications::read_notify_args(args);
      if (!content) {
        invocation.reply(Err{content.error()});
        return true;
      }
      // The server may be slow to answer: never on the main thread.
      rt::spawn_blocking([notifications = notifications_, content = std::move(*content),
                          reply = invocation.reply]() mutable {
        auto shown = notifications->show(content.first, content.second);
        if (!shown) {
          console::errf("⚠️ Notification: {}", shown.error());
          reply(Err{shown.error()});
        } else {
          reply(commands::json_null());
        }
      });
      return true;
    }
    answer = Notifications::invoke(command);
  } else if (area == "opener") {
    answer = opener_.invoke(command, args);
  } else if (area == "autostart") {
    answer = invoke_autostart(*autostart_, command);
  } else if (area == "macos-permissions") {
    answer = invoke_macos_permissions(command);
  } else if (auto it = areas_.find(area); it != areas_.end()) {
    return it->second(command, invocation);
  }
  if (!answer) return false;
  invocation.reply(std::move(*answer));
  return true;
}

ServicesOptions program_services_options(const std::filesystem::path& data_dir,
                                         const std::vector<std::string>& opener_scope,
                                         std::shared_ptr<commands::AutostartManager> autostart,
                                         std::unique_ptr<SingleInstance> instance) {
  ServicesOptions options;
  options.data_dir = data_dir;
  options.autostart = std::move(autostart);
  options.opener_scope = opener_scope;
  options.instance = std::move(instance);
  return options;
}

}  // namespace vl::shell
