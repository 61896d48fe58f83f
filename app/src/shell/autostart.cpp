#include "shell/autostart.h"

#include <fmt/format.h>

#include <system_error>

#include "base/file.h"

namespace vl::shell {

namespace fs = std::filesystem;

namespace {

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped,
// then escaped once more as a value of the entry file; "%" doubled, as field codes start
// with it.
std::string exec_argument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// A value of the entry file on one line.
std::string single_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

XdgAutostart::XdgAutostart(fs::path config_dir, fs::path executable, std::string app_name)
    : entry_(config_dir / "autostart" / "vantrell.desktop"),
      executable_(std::move(executable)),
      app_name_(std::move(app_name)) {}

std::string XdgAutostart::entry_text() const {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name={}\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      single_line(app_name_), exec_argument(executable_.string()));
}

Status<> XdgAutostart::enable() {
  if (executable_.empty() || !executable_.is_absolute()) {
    return Err{std::string("Failed to enable autostart: the program's path is unknown")};
  }
  if (!entry_.is_absolute()) {
    return Err{std::string("Failed to enable autostart: no configuration folder")};
  }
  std::error_code ec;
  fs::create_directories(entry_.parent_path(), ec);
  if (ec) {
    return Err{fmt::format("Failed to enable autostart: cannot create {}: {}",
                           entry_.parent_path().string(), ec.message())};
  }
  if (auto written = base::replace_file(entry_, entry_text(), 0644); !written) {
    return Err{"Failed to enable autostart: " + written.error()};
  }
  return ok_unit;
}

Status<> XdgAutostart::disable() {
  if (!entry_.is_absolute()) return ok_unit;
  std::error_code ec;
  fs::remove(entry_, ec);
  if (ec) return Err{fmt::format("Failed to disable autostart: {}", ec.message())};
  return ok_unit;
}

Result<bool> XdgAutostart::is_enabled() {
  if (!entry_.is_absolute()) return false;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(entry_, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return Err{fmt::format("Failed to read the autostart entry: {}", ec.message())};
  }
  return fs::exists(status);
}

std::optional<commands::Answer> invoke_autostart(AutostartManager& manager,
                                                 std::string_view command) {
  using commands::Answer;
  if (command == "is_enabled") {
    auto enabled = manager.is_enabled();
    if (!enabled) return Answer(Err{enabled.error()});
    return Answer(commands::json_text(*enabled));
  }
  Status<> done = ok_unit;
  if (command == "enable") {
    done = manager.enable();
  } else if (command == "disable") {
    done = manager.disable();
  } else {
    return std::nullopt;
  }
  if (!done) return Answer(Err{done.error()});
  return Answer(commands::json_null());
}

Result<fs::path> current_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Err{fmt::format("cannot find the program's path: {}", ec.message())};
  return exe;
}

}  // namespace vl::shell
