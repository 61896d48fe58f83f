#pragma once

#include <string_view>

#include "commands/app_handle.h"

namespace vl::commands {

// An application without windows whose events go nowhere, for commands that need none.
class NoApp final : public AppHandle {
 public:
  void emit_all(std::string_view, JsonText) override {}
  bool show_window(std::string_view) override { return false; }
  bool hide_window(std::string_view) override { return false; }
};

}  // namespace vl::commands
