#include "device/folders.h"

#include <system_error>

#include "device/mode.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace vl::device {

namespace fs = std::filesystem;

Result<fs::path> get_app_data_dir() {
  fs::path base = platform::paths().app_data_dir();
  if (base.empty()) return Err{"Failed to get data directory"};
  fs::path dir = base / (is_development_mode() ? "Vantrell-Dev" : "Vantrell");
  console::outf("📁 Using app data directory: {}", dir.string());
  console::outf("🔧 Mode: {}", is_development_mode() ? "DEVELOPMENT" : "PRODUCTION");
  return dir;
}

Result<fs::path> get_data_dir() {
  fs::path exe_dir = platform::paths().executable_dir();
  if (exe_dir.empty()) return Err{"Failed to find the executable's folder"};
  fs::path dir = exe_dir / "data";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err{ec.message()};
  return dir;
}

}  // namespace vl::device
