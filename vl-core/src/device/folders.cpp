#include "device/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "device/mode.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace vl::device {

namespace fs = std::filesystem;

namespace {

Result<fs::path> app_data_dir(bool report) {
  fs::path base = platform::paths().app_data_dir();
  if (base.empty()) return Err{"Failed to get data directory"};
  const bool dev = report ? is_development_mode() : is_development_mode_quietly();
  fs::path dir = base / (dev ? "Vantrell-Dev" : "Vantrell");
  if (report) {
    console::outf("📁 Using app data directory: {}", dir.string());
    console::outf("🔧 Mode: {}", dev ? "DEVELOPMENT" : "PRODUCTION");
  }
  return dir;
}

}  // namespace

Result<fs::path> create_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir;
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto parent = create_private_dir(dir.parent_path()); !parent) return parent;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Err{std::error_code(errno, std::generic_category()).message()};
  if (!fs::is_directory(dir, ec))
    return Err{std::error_code(ENOTDIR, std::generic_category()).message()};
  return dir;
}

Result<fs::path> get_app_data_dir() { return app_data_dir(/*report=*/true); }

Result<fs::path> get_data_dir() {
  auto base = app_data_dir(/*report=*/false);
  if (!base) return base;
  return create_private_dir(*base / "data");
}

}  // namespace vl::device
