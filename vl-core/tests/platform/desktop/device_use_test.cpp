#include "platform/desktop/device_use.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop/fake/device_use.h"
#include "testing/temp_dir.h"

namespace vl::platform::desktop {
namespace {

// A child process that holds a file open until killed.
class Holder {
 public:
  explicit Holder(const std::filesystem::path& file) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(file.c_str(), O_RDONLY);
      (void)!write(ready[1], &fd, sizeof fd);
      pause();
      _exit(0);
    }
    int fd = -1;
    EXPECT_EQ(read(ready[0], &fd, sizeof fd), static_cast<ssize_t>(sizeof fd));
    EXPECT_GE(fd, 0);
    close(ready[0]);
    close(ready[1]);
  }
  ~Holder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

TEST(ProcDeviceUseSource, FindsAProcessHoldingAMatchingDeviceOpen) {
  vl::testing::TempDir dir;
  const auto camera = dir.write("video3", "");
  const auto mic = dir.write("snd/pcmC1D0c", "");
  dir.write("snd/pcmC1D0p", "");  // playback does not count
  DeviceUsePatterns patterns{{(dir.path() / "snd/pcmC*D*c").string()},
                             {(dir.path() / "video*").string()}};
  ProcDeviceUseSource source(patterns);
  EXPECT_FALSE(source.in_use(CaptureDevice::Webcam));
  EXPECT_FALSE(source.in_use(CaptureDevice::Microphone));
  EXPECT_FALSE(source.any_in_use());

  {
    Holder playback(dir.path() / "snd/pcmC1D0p");
    EXPECT_FALSE(source.in_use(CaptureDevice::Microphone));
    EXPECT_FALSE(source.any_in_use());
  }
  {
    Holder holder(camera);
    EXPECT_TRUE(source.in_use(CaptureDevice::Webcam));
    EXPECT_FALSE(source.in_use(CaptureDevice::Microphone));
    EXPECT_TRUE(source.any_in_use());
  }
  EXPECT_FALSE(source.in_use(CaptureDevice::Webcam)) << "released when the process ended";
  EXPECT_FALSE(source.any_in_use());
  {
    Holder holder(mic);
    EXPECT_TRUE(source.in_use(CaptureDevice::Microphone));
    EXPECT_FALSE(source.in_use(CaptureDevice::Webcam));
    EXPECT_TRUE(source.any_in_use());
  }
  // A device without patterns is never in use, also in the one scan.
  ProcDeviceUseSource webcam_only(DeviceUsePatterns{{}, patterns.webcam});
  Holder holder(mic);
  EXPECT_FALSE(webcam_only.any_in_use());
}

// A process holding a device that is gone from the machine (a camera unplugged while open)
// does not count; the device counts again once it is back.
TEST(ProcDeviceUseSource, OnlyADeviceTheMachineHasIsLookedFor) {
  vl::testing::TempDir dir;
  const auto camera = dir.path() / "dev/video0";
  std::filesystem::create_directories(dir.path() / "proc/42/fd");
  std::filesystem::create_symlink(camera, dir.path() / "proc/42/fd/3");
  ProcDeviceUseSource source(DeviceUsePatterns{{}, {(dir.path() / "dev/video*").string()}},
                             dir.path() / "proc");
  EXPECT_FALSE(source.in_use(CaptureDevice::Webcam));
  EXPECT_FALSE(source.any_in_use());
  dir.write("dev/video0", "");
  EXPECT_TRUE(source.in_use(CaptureDevice::Webcam));
  EXPECT_TRUE(source.any_in_use());
}

TEST(ProcDeviceUseSource, AMissingProcFolderMeansNoUse) {
  ProcDeviceUseSource source({}, "/nonexistent-proc");
  EXPECT_FALSE(source.in_use(CaptureDevice::Webcam));
  EXPECT_FALSE(source.in_use(CaptureDevice::Microphone));
  EXPECT_FALSE(source.any_in_use());
}

TEST(IsCapabilityInUse, AsksTheSourceByCapabilityName) {
  FakeDeviceUseSource fake;
  fake.set(CaptureDevice::Webcam, true);
  EXPECT_TRUE(is_capability_in_use("webcam"));
  EXPECT_FALSE(is_capability_in_use("microphone"));
  EXPECT_FALSE(is_capability_in_use("Webcam"));
  EXPECT_FALSE(is_capability_in_use("location"));
  EXPECT_EQ(fake.queries(CaptureDevice::Webcam), 1);
  EXPECT_EQ(fake.queries(CaptureDevice::Microphone), 1);
}

}  // namespace
}  // namespace vl::platform::desktop
