#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../db/db_test_util.h"
#include "device/folders.h"
#include "platform/console.h"
#include "platform/fake/clock.h"
#include "platform/paths.h"
#include "testing/temp_dir.h"

namespace vl::storage::test {

namespace fs = std::filesystem;

// The program's folders inside a fresh temporary folder, on a clock that moves only when told.
class CacheFolder : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStart = 1'700'000'000;

  // The data folder the caches use; creates it.
  fs::path data_dir() {
    console::Capture quiet;
    auto dir = device::get_data_dir();
    EXPECT_TRUE(dir.ok()) << (dir ? "" : dir.error());
    return dir ? *dir : fs::path();
  }

  // A connection of the test's own to a file of the data folder.
  db::Connection connect(std::string_view file) {
    auto c = db::Connection::open(data_dir() / file);
    EXPECT_TRUE(c.ok()) << (c ? "" : c.error().message);
    return std::move(c).value();
  }

  // True when nothing has been created below the temporary folder yet.
  bool nothing_created() const { return fs::is_empty(dir_.path()); }

  // Makes the data folder impossible to create: every folder it could go below is a file.
  void block_data_folder() {
    for (const char* name : {"exe", "appdata"}) {
      fs::remove_all(dir_ / name);
      dir_.write(name, "not a folder");
    }
  }

  void set_now(std::int64_t seconds) { clock_.set({seconds, 0}); }

  static unsigned mode_of(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
  }

  testing::TempDir dir_;
  platform::FakePaths paths_{dir_ / "exe", dir_ / "appdata", dir_ / "tmp"};
  platform::FakeClock clock_{{kStart, 0}};
};

// The lines that contain `needle`, in order.
inline std::vector<std::string> lines_with(const console::Capture& capture,
                                           std::string_view needle) {
  std::vector<std::string> out;
  for (auto& line : capture.out_lines())
    if (line.find(needle) != std::string::npos) out.push_back(line);
  return out;
}

}  // namespace vl::storage::test
