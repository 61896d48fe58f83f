#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/env.h"

namespace vl::platform {

namespace fs = std::filesystem;

namespace {

// The home folder: $HOME, else the user database's entry for this user.
fs::path home_dir() {
  if (auto home = env().get("HOME"); home && !home->empty()) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}

// $<variable> when it holds an absolute path, else the home folder's <fallback>; empty when
// there is no home folder.
fs::path xdg_dir(std::string_view variable, const fs::path& fallback) {
  if (auto xdg = env().get(variable); xdg && !xdg->empty() && fs::path(*xdg).is_absolute())
    return *xdg;
  if (auto home = home_dir(); !home.empty()) return home / fallback;
  return {};
}

}  // namespace

fs::path SystemPaths::executable_dir() const {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path SystemPaths::app_data_dir() const { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

fs::path SystemPaths::config_dir() const { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

fs::path SystemPaths::temp_dir() const {
  if (auto t = env().get("TMPDIR"); t && !t->empty()) return *t;
  return "/tmp";
}

namespace {
const SystemPaths system_paths_instance;
std::atomic<const Paths*> installed_paths{nullptr};
}  // namespace

const Paths& paths() {
  const Paths* p = installed_paths.load(std::memory_order_acquire);
  return p ? *p : system_paths_instance;
}

void install_paths(const Paths* p) { installed_paths.store(p, std::memory_order_release); }

FakePaths::FakePaths(fs::path executable_dir, fs::path app_data_dir, fs::path temp_dir,
                     fs::path config_dir)
    : exe_(std::move(executable_dir)),
      data_(std::move(app_data_dir)),
      temp_(std::move(temp_dir)),
      config_(config_dir.empty() ? data_.parent_path() / "config" : std::move(config_dir)),
      previous_(&paths()) {
  install_paths(this);
}

FakePaths::~FakePaths() {
  if (&paths() == this) install_paths(previous_);
}

}  // namespace vl::platform
