#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/invocation.h"
#include "shell/autostart.h"
#include "shell/notification.h"
#include "shell/opener.h"
#include "shell/os_info.h"
#include "shell/single_instance.h"
#include "shell/store.h"

namespace vl::shell {

class Shell;

struct ServicesOptions {
  // The application-data folder: the key-value stores and the instance lock.
  std::filesystem::path data_dir;
  // Start at login: the program's one manager (the commands use the same).
  std::shared_ptr<commands::AutostartManager> autostart;
  // The addresses the opener may open.
  std::vector<std::string> opener_scope;
  // How the opener hands an address to the desktop; none: its default handler.
  Opener::Launcher launcher;
  // This start's command line and working folder, handed over when another instance runs.
  SecondStart start;
  // The instance the program claimed before anything started; when empty, create() claims
  // it.
  std::unique_ptr<SingleInstance> instance;
  // Called on the main thread for each later start.
  SecondInstanceCallback on_second_instance;
  std::string app_name = "Vantrell Desktop App";
};

// Answers one command of an area of its own ("updater", ...): false when the area has no
// such command.
using AreaHandler = std::function<bool(std::string_view command, commands::Invocation&)>;

// The window shell's own services, reached by the pages as "plugin:{area}|{command}" once
// the permission check let the call through: single instance, notifications ("notification"),
// opener ("opener"), start at login ("autostart"), key-value store ("store"), operating-system
// information (values put into the pages) and the macOS privacy permissions
// ("macos-permissions", all granted: Linux has none).
class ShellServices {
 public:
  // Builds the services in that order. The single-instance service comes first (unless the
  // options hold it claimed): when another instance holds the data folder it takes this
  // start's command line and the answer is nullptr, on which the program ends with exit
  // code 0.
  static Result<std::unique_ptr<ShellServices>> create(ServicesOptions options);

  ~ShellServices();
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

  // Routes the shell's service calls here, hands links a page opens in a new window to the
  // opener and gives the pages the operating system's facts. Before the shell starts.
  void attach(Shell& shell);

  // Answers a "plugin:" call; false when no service has the command.
  bool handle(commands::Invocation& invocation);

  // Adds an area served elsewhere (the updater).
  void add_area(std::string area, AreaHandler handler);

  void set_second_instance_callback(SecondInstanceCallback callback);
  commands::AutostartManager& autostart() { return *autostart_; }
  KeyValueStores& stores() { return stores_; }
  Opener& opener() { return opener_; }
  const OsInfo& os_info() const { return os_info_; }

  // A link a page opens in a new window: to the desktop's handler when the opener's scope
  // allows it.
  void open_new_window_link(std::string_view uri);

 private:
  explicit ShellServices(ServicesOptions& options);

  std::unique_ptr<SingleInstance> single_instance_;
  std::shared_ptr<Notifications> notifications_;
  Opener opener_;
  std::shared_ptr<commands::AutostartManager> autostart_;
  KeyValueStores stores_;
  OsInfo os_info_;
  std::map<std::string, AreaHandler, std::less<>> areas_;
};

// The options of the program's own start: its data folder, the opener's scope from the
// capabilities, its start-at-login manager and the instance it claimed.
ServicesOptions program_services_options(const std::filesystem::path& data_dir,
                                         const std::vector<std::string>& opener_scope,
                                         std::shared_ptr<commands::AutostartManager> autostart,
                                         std::unique_ptr<SingleInstance> instance);

}  // namespace vl::shell
