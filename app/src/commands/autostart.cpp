#include "commands/autostart.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "device/folders.h"
#include "platform/paths.h"

namespace vl::commands {
namespace {

namespace fs = std::filesystem;

// The program as an Exec value: one argument in double quotes, with the characters the
// desktop-entry format reserves escaped, so that no path can add arguments or lines.
Result<std::string> exec_value(const fs::path& program) {
  const std::string text = program.string();
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\0')
      return Err{fmt::format("Cannot start {} at login: its path holds a line break", text)};
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  // In a string value a backslash is itself written twice.
  std::string escaped;
  for (char c : out) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

fs::path running_program() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string app_id, std::string display_name, fs::path executable)
    : app_id_(std::move(app_id)),
      display_name_(std::move(display_name)),
      executable_(std::move(executable)) {}

Result<fs::path> XdgAutostart::entry_path() const {
  fs::path config = platform::paths().config_dir();
  if (config.empty())
    return Err{std::string("No configuration folder: the home folder is unknown")};
  return config / "autostart" / (app_id_ + ".desktop");
}

Status<> XdgAutostart::enable() {
  auto path = entry_path();
  if (!path) return Err{path.error()};
  const fs::path program = executable_.empty() ? running_program() : executable_;
  if (program.empty()) return Err{std::string("Cannot find the running program")};
  auto exec = exec_value(program);
  if (!exec) return Err{exec.error()};

  if (auto dir = device::create_private_dir(path->parent_path()); !dir)
    return Err{fmt::format("Failed to create {}: {}", path->parent_path().string(), dir.error())};

  // Written beside the entry and renamed over it, so a reader never sees half an entry.
  const fs::path temp = fs::path(path->string() + ".tmp");
  std::error_code ec;
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << display_name_ << "\n"
         << "Exec=" << *exec << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    file.close();
    if (!file) {
      fs::remove(temp, ec);
      return Err{fmt::format("Failed to write {}", temp.string())};
    }
  }
  fs::rename(temp, *path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return Err{fmt::format("Failed to write {}: {}", path->string(), ec.message())};
  }
  return ok_unit;
}

Status<> XdgAutostart::disable() {
  auto path = entry_path();
  if (!path) return Err{path.error()};
  std::error_code ec;
  fs::remove(*path, ec);  // an entry that is not there is already off
  if (ec) return Err{fmt::format("Failed to remove {}: {}", path->string(), ec.message())};
  return ok_unit;
}

Result<bool> XdgAutostart::is_enabled() {
  auto path = entry_path();
  if (!path) return Err{path.error()};
  std::error_code ec;
  const auto status = fs::status(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return Err{fmt::format("Failed to read {}: {}", path->string(), ec.message())};
  if (!fs::exists(status)) return false;

  std::ifstream file(*path, std::ios::binary);
  if (!file) return Err{fmt::format("Failed to read {}", path->string())};
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

}  // namespace vl::commands
