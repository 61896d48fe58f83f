#include "activity/window/active_window.h"

#include <vector>

#include "base/utf8.h"
#include "platform/desktop/window.h"

namespace vl::activity::window {

namespace desktop = platform::desktop;

namespace {
constexpr const char* kUnknown = "Unknown";
}  // namespace

ActiveWindow get_active_window() {
  auto& source = desktop::window_source();
  auto foreground = source.foreground_window();
  if (!foreground) return {kUnknown, kUnknown};
  ActiveWindow w;
  w.title = source.window_title(*foreground);
  w.app_name = get_active_process_name();
  return w;
}

std::string get_active_process_name() {
  auto& source = desktop::window_source();
  auto foreground = source.foreground_window();
  if (!foreground) return kUnknown;
  auto pid = source.window_process(*foreground);
  if (!pid) return kUnknown;
  auto path = source.process_image_path(*pid);
  if (!path || path->empty()) return kUnknown;
  return file_stem(base::to_valid_utf8(*path));
}

std::string file_stem(std::string_view path) {
  // The last component, as a path reads it: separators repeat, "." components vanish.
  std::string_view last;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") last = part;
    pos = end + 1;
  }
  if (last.empty() || last == "..") return {};
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(last);
  return std::string(last.substr(0, dot));
}

}  // namespace vl::activity::window
