#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/invocation.h"
#include "json/value.h"

namespace vl::shell {

// Desktop notifications through the session's notification server (libnotify). Linux asks
// the user for no permission, so the page's permission questions are answered "granted".
class Notifications {
 public:
  explicit Notifications(std::string app_name);
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Shows one notification; blocks while the server answers, so callers on the main thread
  // hand it to another.
  Status<> show(const std::string& title, const std::string& body);

  // The title and body of a "notify" call: {options: {title, body}}.
  static Result<std::pair<std::string, std::string>> read_notify_args(const json::Value& args);

  // The commands answered at once: the permission questions. "notify" and "show" are not
  // among them (they block); nothing for any other command.
  static std::optional<commands::Answer> invoke(std::string_view command);
};

}  // namespace vl::shell
