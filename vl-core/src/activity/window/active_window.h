#pragma once

#include <string>
#include <string_view>

namespace vl::activity::window {

// The foreground window: the executable's name without its extension and the title.
struct ActiveWindow {
  std::string app_name;  // "Unknown" when it cannot be found
  std::string title;     // empty when the window has none; "Unknown" with no window
};

// Never fails: what cannot be found reads "Unknown".
ActiveWindow get_active_window();
std::string get_active_process_name();

// The last component of a path without its extension: "..", a name whose only dot is its
// first character, and a name without a dot stay whole; other names lose their last dot
// and what follows. Empty when the path ends without a name ("/", "a/..").
std::string file_stem(std::string_view path);

}  // namespace vl::activity::window
