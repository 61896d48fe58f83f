#pragma once

#include <string_view>

#include "commands/invocation.h"

namespace vl::commands {

// The application as commands see it: its windows by label and the event broadcast.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends an event to every window; callable from any thread.
  virtual void emit_all(std::string_view event, JsonText payload) = 0;
  // False when no window has the label.
  virtual bool show_window(std::string_view label) = 0;
  virtual bool hide_window(std::string_view label) = 0;
};

}  // namespace vl::commands
