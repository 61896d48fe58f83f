#include "activity/screen_recording/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "cleanup/services.h"
#include "h264_decode.h"
#include "json/value.h"
#include "platform/console.h"
#include "platform/desktop/fake/displays.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "state/periods.h"
#include "testing/temp_dir.h"
#include "upload/fake/media_queue.h"

namespace vl::activity::screen_recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using upload::FakeMediaQueue;

// Polls until the condition holds or 20 s have passed.
template <typename F>
bool eventually(F condition) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

state::Periods short_periods() {
  state::Periods p;
  p.recording_frame = 5ms;
  p.recording_retry = 20ms;
  p.recording_encoder_retry = 5ms;
  return p;  // the chunk keeps its five minutes: the fake clock decides when they are up
}

// A logged-in user (organisation 42, user 1007), tracking start number 2, two displays of
// different sizes, the media root in a fresh folder, the clock at 2023-11-15 03:58:20
// local (+05:45) and standing still unless a test moves it.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state::User user;
    user.user_id = 1007;
    user.organisation_id = 42;
    *state::CURRENT_USER->lock() = user;
    state::TRACKING_START_COUNT.store(2);
    displays_.add({.id = 65, .name = "A", .width = 1920, .height = 1080}, 0x2040C0FF);
    displays_.add({.id = 66, .name = "B", .x = 1920, .width = 1280, .height = 1024}, 0xFFFFFFFF);
  }
  void TearDown() override {
    stop_screen_recording();
    EXPECT_TRUE(wait_for_recorder_threads(20s));
    state::RECORDING_ACTIVE.store(false);
    state::RECORDING_PAUSED.store(false);
    state::TRACKING_PAUSED.store(false);
    state::TRACKING_START_COUNT.store(0);
    *state::CURRENT_USER->lock() = std::nullopt;
    *DISPLAY_LIST_CACHE->lock() = std::nullopt;
  }

  fs::path folder() const { return dir_ / "recordings/42/1007/2023-11-15"; }
  bool stopped() const { return console_.contains("🎥 NATIVE: Chunk recording manager stopped"); }
  static std::string read(const fs::path& p) { return testing::TempDir::read(p); }

  state::ScopedPeriods periods_{short_periods()};
  testing::TempDir dir_;
  platform::FakeEnv env_{{{"VL_MEDIA_DIR", dir_.path().string()}}};
  platform::FakeClock clock_{{1'700'000'000, 0}, 5 * 3600 + 45 * 60};
  platform::desktop::FakeDisplaySource displays_;
  FakeMediaQueue queue_;
  console::Capture console_;
};

TEST_F(RecorderTest, ChunksRunTheirLengthThenTheNextStartsUntilStopped) {
  state::RECORDING_ACTIVE.store(true);
  start_screen_recording(false);
  const std::string first = "42_1007_2_20231115_035820_";
  ASSERT_TRUE(eventually([&] {
    return fs::exists(folder() / (first + "1.h264")) && fs::exists(folder() / (first + "2.h264"));
  }));
  clock_.advance(5min);  // the chunk's five minutes are up
  ASSERT_EQ(queue_.wait_for(2, 20s).size(), 2u);
  ASSERT_TRUE(eventually(
      [&] { return console_.contains("🎬 NATIVE: Chunk completed, starting next chunk"); }));
  const std::string second = "42_1007_2_20231115_040320_";
  // Both displays' second chunks have begun: a stop before one begins leaves it unrecorded.
  ASSERT_TRUE(eventually([&] {
    return fs::exists(folder() / (second + "1.h264")) && fs::exists(folder() / (second + "2.h264"));
  }));
  stop_screen_recording();
  ASSERT_TRUE(wait_for_recorder_threads(20s));
  EXPECT_TRUE(stopped());
  EXPECT_FALSE(RECORDER_RUNNING.load());

  EXPECT_TRUE(console_.contains("🎬 NATIVE: Chunk duration (300s) reached, time for new chunk"));
  EXPECT_TRUE(console_.contains("🎬 NATIVE: Chunk duration reached, ending current chunk"));
  EXPECT_TRUE(console_.contains("✅ Encoder initialized for screen 1"));
  EXPECT_TRUE(console_.contains("✅ Encoder initialized for screen 2"));

  // Each chunk handed over both video files with their metadata files.
  const auto jobs = queue_.jobs();
  ASSERT_EQ(jobs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string stem = (i < 2 ? first : second) + std::to_string(i % 2 + 1);
    EXPECT_EQ(jobs[i].kind, FakeMediaQueue::Kind::Recording);
    EXPECT_EQ(jobs[i].file_path, (folder() / (stem + ".h264")).string());
    EXPECT_EQ(jobs[i].metadata_path, (folder() / (stem + "metadata.json")).string());
    EXPECT_EQ(jobs[i].org_id, "42");
    EXPECT_EQ(jobs[i].user_id, "1007");
    EXPECT_EQ(jobs[i].session_id, "2");
    EXPECT_TRUE(console_.contains("🎥 Added recording to upload queue: " + jobs[i].file_path));
  }

  for (std::size_t i = 0; i < 4; ++i) {
    const std::string stem = (i < 2 ? first : second) + std::to_string(i % 2 + 1);
    auto meta = json::parse(read(folder() / (stem + "metadata.json")));
    ASSERT_TRUE(meta) << stem;
    const std::uint64_t frames = meta->find("frame_count")->as_unsigned();
    EXPECT_GE(frames, 1u);
    const bool completed = i < 2;  // the second chunk was stopped
    const std::string start = i < 2 ? "2023-11-15T03:58:20+05:45" : "2023-11-15T04:03:20+05:45";
    EXPECT_EQ(
        read(folder() / (stem + "metadata.json")),
        fmt::format(R"({{"chunk_info":{{"chunk_completed":{},"chunk_duration_minutes":5}},)"
                    R"("duration_seconds":{},"end_time":"{}","fps":30,"frame_count":{},)"
                    R"("resolution":"1280x720","screen_id":{},"screen_number":{},)"
                    R"("start_time":"{}","video_file":"{}"}})",
                    completed, frames / 30, i < 2 ? "2023-11-15T04:03:20+05:45" : start, frames,
                    65 + i % 2, i % 2 + 1, start, (folder() / (stem + ".h264")).string()));

    // The video decodes on its own to 1280 x 720 frames of the display's colour.
    const auto decoded = decode_h264(read(folder() / (stem + ".h264")));
    ASSERT_GE(decoded.size(), 1u) << stem;
    EXPECT_LE(decoded.size(), frames);  // skipped frames count but add no picture
    for (const auto& d : decoded) {
      EXPECT_EQ(d.width, 1280);
      EXPECT_EQ(d.height, 720);
      EXPECT_NEAR(d.y, i % 2 == 0 ? 75 : 235, 4);  // BT.601 of 20 40 C0, and of white
    }
  }
}

TEST_F(RecorderTest, NoFramesWhilePausedAndTheSameFilesAfterResuming) {
  state::RECORDING_ACTIVE.store(true);
  start_screen_recording(false);
  const fs::path video = folder() / "42_1007_2_20231115_035820_1.h264";
  ASSERT_TRUE(eventually([&] {
    return fs::exists(video) && fs::exists(folder() / "42_1007_2_20231115_035820_2.h264");
  }));
  pause_screen_recording();
  EXPECT_TRUE(console_.contains("⏸️ Screen recording paused"));
  // While paused the chunk timer is empty: however long the pause, the chunk stays open.
  clock_.advance(10min);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(chunk_duration_reached());
  EXPECT_TRUE(queue_.jobs().empty());
  resume_screen_recording();
  EXPECT_TRUE(console_.contains("🎬 NATIVE: New chunk started"));
  EXPECT_TRUE(console_.contains("▶️ Screen recording resumed"));
  clock_.advance(5min);  // five minutes of recording after the resume end it
  ASSERT_EQ(queue_.wait_for(2, 20s).size(), 2u);
  EXPECT_EQ(queue_.jobs()[0].file_path, video.string());
}

TEST_F(RecorderTest, AChunkWithoutFramesQueuesNothing) {
  state::TRACKING_PAUSED.store(true);  // tracking paused: no frames, the timer runs on
  state::RECORDING_ACTIVE.store(true);
  start_screen_recording(false);
  ASSERT_TRUE(eventually([&] { return console_.contains("🎬 NATIVE: New chunk started"); }));
  std::this_thread::sleep_for(30ms);
  stop_screen_recording();
  ASSERT_TRUE(wait_for_recorder_threads(20s));
  const fs::path stem = folder() / "42_1007_2_20231115_035820_1";
  EXPECT_TRUE(console_.contains("❌ Recording file not found: " + stem.string() + ".h264"));
  EXPECT_TRUE(queue_.jobs().empty());
  auto meta = json::parse(read(stem.string() + "metadata.json"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->find("frame_count")->as_unsigned(), 0u);
  EXPECT_EQ(meta->find("chunk_info")->find("chunk_completed")->as_bool(), false);
}

TEST_F(RecorderTest, AChunkThatCannotRunIsRetriedWhileRecordingIsOn) {
  *state::CURRENT_USER->lock() = std::nullopt;
  state::RECORDING_ACTIVE.store(true);
  start_screen_recording(false);
  ASSERT_TRUE(eventually([&] {
    auto errors = console_.err_lines();
    return std::count(errors.begin(), errors.end(),
                      "❌ No user logged in - cannot start recording") >= 2;
  }));
  EXPECT_TRUE(RECORDER_RUNNING.load());
  // Someone logs in: the next try records.
  state::User user;
  user.user_id = 1007;
  user.organisation_id = 42;
  *state::CURRENT_USER->lock() = user;
  ASSERT_TRUE(eventually([&] { return console_.contains("✅ Encoder initialized for screen 2"); }));
  // The policy switches recording off: the manager ends and says nothing records.
  state::RECORDING_ACTIVE.store(false);
  ASSERT_TRUE(wait_for_recorder_threads(20s));
  EXPECT_TRUE(stopped());
  EXPECT_FALSE(RECORDER_RUNNING.load());
  EXPECT_EQ(queue_.jobs().size(), 2u);
}

TEST_F(RecorderTest, NoDisplayOrNoFolderEndsTheChunkWithItsMessage) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    const char* message;
  } cases[] = {
      {"no display", [this] { displays_.fail_enumerate("no randr"); },
       "❌ No screens detected — aborting recording"},
      {"no folder", [this] { dir_.write("recordings", "a file"); },
       "❌ Failed to create recording directory: "},
  };
  state::RECORDING_ACTIVE.store(true);
  RECORDER_RUNNING.store(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console_.clear();
    c.arrange();
    EXPECT_FALSE(record_screen_chunk("start", false));
    ASSERT_EQ(console_.err_lines().size(), 1u);
    EXPECT_THAT(console_.err_lines()[0], ::testing::StartsWith(c.message));
    displays_.fail_enumerate(std::nullopt);
  }
  EXPECT_TRUE(queue_.jobs().empty());
}

TEST_F(RecorderTest, TheFirstChunkTakesThePreparedDisplayList) {
  refresh_display_list();
  ASSERT_TRUE(DISPLAY_LIST_CACHE->lock()->has_value());
  displays_.fail_enumerate("enumeration not needed");
  state::RECORDING_ACTIVE.store(true);
  RECORDER_RUNNING.store(true);
  std::thread chunk([] { record_screen_chunk("start", false); });
  ASSERT_TRUE(
      eventually([&] { return fs::exists(folder() / "42_1007_2_20231115_035820_2.h264"); }));
  stop_screen_recording();
  chunk.join();
  EXPECT_FALSE(DISPLAY_LIST_CACHE->lock()->has_value());  // taken
  EXPECT_EQ(queue_.jobs().size(), 2u);
}

TEST(RecordingControl, StartRefusedWhileThePolicyIsOff) {
  console::Capture console;
  state::RECORDING_ACTIVE.store(false);
  start_screen_recording(true);
  EXPECT_THAT(console.err_lines(),
              ElementsAre("🎥 NATIVE: start_screen_recording called after RECORDING_ACTIVE "
                          "cleared — skipping"));
  EXPECT_FALSE(RECORDER_RUNNING.load());
  EXPECT_TRUE(wait_for_recorder_threads(0ms));
}

TEST(RecordingControl, ChunkTimerPauseAndResume) {
  platform::FakeClock clock;
  console::Capture console;
  stop_current_chunk();
  EXPECT_FALSE(chunk_duration_reached());
  start_new_chunk();
  clock.advance(299s);
  EXPECT_FALSE(chunk_duration_reached());
  clock.advance(1s);
  EXPECT_TRUE(chunk_duration_reached());
  EXPECT_TRUE(chunk_duration_reached());  // asking does not reset it

  // Resuming while not paused starts no timer but still says so.
  stop_current_chunk();
  console.clear();
  resume_screen_recording();
  EXPECT_THAT(console.out_lines(), ElementsAre("▶️ Screen recording resumed"));
  EXPECT_FALSE(CURRENT_CHUNK_START->lock()->has_value());

  console.clear();
  start_new_chunk();
  pause_screen_recording();
  EXPECT_TRUE(state::RECORDING_PAUSED.load());
  EXPECT_FALSE(CURRENT_CHUNK_START->lock()->has_value());
  resume_screen_recording();
  EXPECT_FALSE(state::RECORDING_PAUSED.load());
  EXPECT_TRUE(CURRENT_CHUNK_START->lock()->has_value());
  EXPECT_THAT(console.out_lines(),
              ElementsAre("🎬 NATIVE: New chunk started", "🎬 NATIVE: Current chunk stopped",
                          "⏸️ Screen recording paused", "🎬 NATIVE: New chunk started",
                          "▶️ Screen recording resumed"));
  stop_current_chunk();
}

// At exit the clean-up's last step waits for the chunk manager: the chunk under way is
// written whole, with its metadata, and handed to the upload queue before the step returns.
TEST_F(RecorderTest, TheExitWaitsForTheLastChunk) {
  install_screen_recording_exit_step();
  state::RECORDING_ACTIVE.store(true);
  start_screen_recording(false);
  const std::string stem = "42_1007_2_20231115_035820_";
  ASSERT_TRUE(eventually([&] {
    return fs::exists(folder() / (stem + "1.h264")) && fs::exists(folder() / (stem + "2.h264"));
  }));
  cleanup::run_exit_step(cleanup::ExitStep::StopScreenRecording);
  cleanup::run_exit_step(cleanup::ExitStep::FinishScreenRecording);
  EXPECT_TRUE(wait_for_recorder_threads(0ms));
  EXPECT_TRUE(stopped());
  EXPECT_EQ(queue_.jobs().size(), 2u);
  EXPECT_TRUE(fs::exists(folder() / (stem + "1metadata.json")));
  EXPECT_TRUE(fs::exists(folder() / (stem + "2metadata.json")));
  cleanup::install_exit_step(cleanup::ExitStep::StopScreenRecording, {});
  cleanup::install_exit_step(cleanup::ExitStep::FinishScreenRecording, {});
}

// Recording stopped and started again within the same second: the second chunk never
// writes into the first one's queued files.
TEST_F(RecorderTest, ARestartWithinTheSecondKeepsTheQueuedChunk) {
  const std::string stem = "42_1007_2_20231115_035820_";
  for (int run = 0; run < 2; ++run) {
    state::RECORDING_ACTIVE.store(true);
    start_screen_recording(false);
    // Both displays' chunks have begun: a stop before one begins leaves that one unrecorded.
    const std::string suffix = run == 0 ? ".h264" : "-2.h264";
    ASSERT_TRUE(eventually([&] {
      return fs::exists(folder() / (stem + "1" + suffix)) &&
             fs::exists(folder() / (stem + "2" + suffix));
    }));
    stop_screen_recording();
    ASSERT_TRUE(wait_for_recorder_threads(20s));
  }
  const auto jobs = queue_.jobs();
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].file_path, (folder() / (stem + "1.h264")).string());
  EXPECT_EQ(jobs[2].file_path, (folder() / (stem + "1-2.h264")).string());
  EXPECT_EQ(jobs[2].metadata_path, (folder() / (stem + "1-2metadata.json")).string());
  const std::string first = read(folder() / (stem + "1.h264"));
  EXPECT_FALSE(decode_h264(first).empty()) << "the first chunk still decodes whole";
}

TEST(RecordingControl, TheExitStepStopsTheRecorder) {
  console::Capture console;
  install_screen_recording_exit_step();
  RECORDER_RUNNING.store(true);
  start_new_chunk();
  cleanup::run_exit_step(cleanup::ExitStep::StopScreenRecording);
  EXPECT_FALSE(RECORDER_RUNNING.load());
  EXPECT_FALSE(CURRENT_CHUNK_START->lock()->has_value());
  cleanup::install_exit_step(cleanup::ExitStep::StopScreenRecording, {});
}

}  // namespace
}  // namespace vl::activity::screen_recording
