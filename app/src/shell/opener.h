#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/invocation.h"
#include "json/value.h"

namespace vl::shell {

// Opens addresses and files with the desktop's default handler. Addresses must match one of
// the patterns of the opener's scope ("https://*", ...); files must be given by an absolute
// path to something that exists.
class Opener {
 public:
  // Hands a URI to the desktop; the default asks GIO for the default handler.
  using Launcher = std::function<Status<>(const std::string& uri)>;

  explicit Opener(std::vector<std::string> url_patterns, Launcher launcher = {});

  Status<> open_url(std::string_view url);
  Status<> open_path(std::string_view path);
  // Opens the folder that holds `path`.
  Status<> reveal_item_in_dir(std::string_view path);

  // True when `url` matches the scope.
  bool allows(std::string_view url) const;

  // The service's commands: "open_url" {url}, "open_path" {path}, "reveal_item_in_dir"
  // {path}; nothing for a command it does not have.
  std::optional<commands::Answer> invoke(std::string_view command, const json::Value& args);

 private:
  std::vector<std::string> patterns_;
  Launcher launcher_;
};

// The desktop's default handler for `uri` (g_app_info_launch_default_for_uri).
Status<> launch_default_handler(const std::string& uri);

}  // namespace vl::shell
