#pragma once

#include <filesystem>

#include "base/result.h"
#include "commands/managed.h"
#include "commands/mod.h"
#include "commands/table.h"
#include "config/context.h"
#include "shell/shell.h"

namespace vl::app {

struct ApplicationOptions {
  // Web storage and cookies of the windows.
  std::filesystem::path web_data_dir;
  commands::CommandSettings commands;
};

// The program's parts wired together: the window shell, the managed values and the command
// dispatcher on the shell's runtime. The context outlives it.
class Application {
 public:
  Application(const config::Context& context, ApplicationOptions options);

  // Opens the windows; the loop starts with run().
  Status<> start() { return shell_.start(); }
  void run() { shell_.run(); }

  shell::Shell& shell() { return shell_; }
  commands::Managed& managed() { return managed_; }

 private:
  shell::Shell shell_;
  commands::Managed managed_;
  commands::Dispatcher dispatcher_;
};

}  // namespace vl::app
