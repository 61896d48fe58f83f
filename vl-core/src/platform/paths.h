#pragma once

#include <filesystem>

namespace vl::platform {

// Where the program finds its folders.
class Paths {
 public:
  virtual ~Paths() = default;
  // The folder of the running executable.
  virtual std::filesystem::path executable_dir() const = 0;
  // The per-user application-data folder: $XDG_DATA_HOME when it is an absolute path, else
  // ~/.local/share (the home folder from $HOME, else from the user database); empty when
  // no home folder can be found.
  virtual std::filesystem::path app_data_dir() const = 0;
  // The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
  // ~/.config; empty when no home folder can be found.
  virtual std::filesystem::path config_dir() const = 0;
  // The temporary folder: $TMPDIR, else /tmp.
  virtual std::filesystem::path temp_dir() const = 0;
};

// Reads the environment through env() and the executable through /proc/self/exe.
class SystemPaths final : public Paths {
 public:
  std::filesystem::path executable_dir() const override;
  std::filesystem::path app_data_dir() const override;
  std::filesystem::path config_dir() const override;
  std::filesystem::path temp_dir() const override;
};

// The paths the process uses: the system's unless a test installed others.
const Paths& paths();
void install_paths(const Paths* paths);  // nullptr restores the system's

// Fixed folders for tests; while it lives it is the process's Paths, and the ones before it
// come back when it goes. Without a configuration folder, "config" beside the data folder.
class FakePaths final : public Paths {
 public:
  FakePaths(std::filesystem::path executable_dir, std::filesystem::path app_data_dir,
            std::filesystem::path temp_dir, std::filesystem::path config_dir = {});
  ~FakePaths() override;
  FakePaths(const FakePaths&) = delete;
  FakePaths& operator=(const FakePaths&) = delete;

  std::filesystem::path executable_dir() const override { return exe_; }
  std::filesystem::path app_data_dir() const override { return data_; }
  std::filesystem::path config_dir() const override { return config_; }
  std::filesystem::path temp_dir() const override { return temp_; }

 private:
  std::filesystem::path exe_, data_, temp_, config_;
  const Paths* previous_;
};

}  // namespace vl::platform
