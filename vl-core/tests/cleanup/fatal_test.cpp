#include "cleanup/fatal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "exit_steps_fake.h"
#include "platform/fake/env.h"
#include "platform/paths.h"
#include "state/cells.h"
#include "testing/temp_dir.h"

namespace vl::cleanup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ExitedWithCode;

// The death tests fork, so the child sees the folders, environment and services set up
// here, and the parent sees what the child did to the files.
class FatalTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  platform::FakePaths paths{dir / "bin", dir / "share", dir / "tmp"};
  platform::FakeEnv env{{{"API_BASE_URL", "https://api.example.com"}}};
  RecordingExitSteps steps{/*echo=*/true};
};

TEST_F(FatalTest, FatalReportsWhereAndWhatThenCleansUpAndExitsWithOne) {
  const int line = __LINE__ + 1;
  EXPECT_EXIT(
      fatal("invariant broken"), ExitedWithCode(1),
      "Application panicked: invariant broken \\(at .*fatal_test.cpp:" + std::to_string(line) +
          "\\).*Panic occurred in file '.*fatal_test.cpp' at line " + std::to_string(line) +
          ".*Panic message: invariant broken.*end_session_safely.*"
          "cleanup_save_time_tracking");
}

TEST_F(FatalTest, UncaughtExceptionsGoThroughTheHook) {
  install_panic_hook();
  auto terminate_with = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      std::terminate();
    }
  };
  EXPECT_EXIT(terminate_with(std::runtime_error("disk on fire")), ExitedWithCode(1),
              "Application panicked: disk on fire\n.*Panic message: disk on fire");
  EXPECT_EXIT(terminate_with(std::string("text payload")), ExitedWithCode(1),
              "Panic message: text payload");
  EXPECT_EXIT(terminate_with(42), ExitedWithCode(1),
              "Application panicked: Unknown panic\n.*Panic message: Unknown panic");
  EXPECT_EXIT(std::terminate(), ExitedWithCode(1), "Panic message: Unknown panic");
}

TEST_F(FatalTest, FlagsAreSetBeforeTheServicesRun) {
  ScopedExitStep check(ExitStep::EndSessionSafely, [] {
    console::errf("exiting={} tracking={}", state::APP_EXITING.load(),
                  state::TRACKING_ACTIVE.load());
  });
  state::TRACKING_ACTIVE = true;
  EXPECT_EXIT(fatal("x"), ExitedWithCode(1), "exiting=true tracking=false");
}

// The failing thread holds a lock that a clean-up step then waits for.
TEST_F(FatalTest, EndsEvenWhenAStepBlocksOnALockTheFailingThreadHolds) {
  static std::mutex held;
  ScopedExitStep blocking(ExitStep::EndSessionSafely, [] { std::lock_guard lock(held); });
  EXPECT_EXIT(
      {
        std::lock_guard lock(held);
        emergency_cleanup({"worker.cpp", 12, "stuck"}, 200ms);
      },
      ExitedWithCode(1), "Panic message: stuck");
}

TEST_F(FatalTest, AFatalErrorInsideTheCleanUpEndsTheProcessAtOnce) {
  ScopedExitStep failing(ExitStep::EndSessionSafely, [] { fatal("again"); });
  EXPECT_EXIT(fatal("first"), ExitedWithCode(1), "Panic message: first");
}

}  // namespace
}  // namespace vl::cleanup
