#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vl::config {

// One grant of a command: where the calling page must come from and which windows may call.
struct Grant {
  bool local_only = true;                    // the application's own pages only
  std::vector<std::string> window_patterns;  // labels; "*" matches any run of characters
};

// The commands the pages may invoke. Application commands are keyed by their bare name,
// the shell's service commands as "plugin:{area}|{command}".
class Capabilities {
 public:
  void grant(std::string command, Grant grant);

  // Refuses with "Command {} not allowed by ACL" unless some grant of `command` matches
  // the calling window's label and origin.
  Status<> check(std::string_view command, std::string_view window_label, bool local_origin) const;

  // The URL patterns the opener service may open.
  const std::vector<std::string>& opener_scope() const { return opener_scope_; }
  void set_opener_scope(std::vector<std::string> patterns) { opener_scope_ = std::move(patterns); }

  const std::map<std::string, std::vector<Grant>, std::less<>>& allowed() const { return allowed_; }

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> allowed_;
  std::vector<std::string> opener_scope_;
};

// The grants compiled into the program: both windows, local content only.
Capabilities app_capabilities();

// Glob match of a label pattern: "*" matches any run of characters, everything else itself.
bool pattern_matches(std::string_view pattern, std::string_view text);

}  // namespace vl::config
