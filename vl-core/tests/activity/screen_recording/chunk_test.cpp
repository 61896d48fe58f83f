#include "activity/screen_recording/chunk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "platform/console.h"
#include "testing/temp_dir.h"

namespace vl::activity::screen_recording {
namespace {

namespace fs = std::filesystem;

TEST(ChunkFiles, NamesEndInTheScreenNumber) {
  const std::string stem = chunk_file_stem("42", "1007", "0", "20240503_101500", 2);
  EXPECT_EQ(stem, "42_1007_0_20240503_101500_2");
  EXPECT_EQ(stem + ".h264", "42_1007_0_20240503_101500_2.h264");
  EXPECT_EQ(stem + "metadata.json", "42_1007_0_20240503_101500_2metadata.json");
}

TEST(ChunkMetadata, DurationIsWholeSecondsAtThirtyFrames) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0}, {29, 0}, {30, 1}, {59, 1}, {9000, 300}, {8999, 299}, {4'294'967'295u, 143'165'584}};
  for (auto [frames, seconds] : cases) EXPECT_EQ(duration_seconds(frames), seconds) << frames;
}

TEST(ChunkMetadata, CompactSortedObject) {
  ChunkMetadata m;
  m.chunk_completed = true;
  m.chunk_duration_minutes = 5;
  m.frame_count = 9000;
  m.start_time = "2024-05-03T10:15:00.5+05:45";
  m.end_time = "2024-05-03T10:20:00.512+05:45";
  m.screen_id = 65;
  m.screen_number = 1;
  m.video_file = "/m/recordings/42/1007/2024-05-03/42_1007_0_20240503_101500_1.h264";
  EXPECT_EQ(chunk_metadata_json(m),
            R"({"chunk_info":{"chunk_completed":true,"chunk_duration_minutes":5},)"
            R"("duration_seconds":300,"end_time":"2024-05-03T10:20:00.512+05:45","fps":30,)"
            R"("frame_count":9000,"resolution":"1280x720","screen_id":65,"screen_number":1,)"
            R"("start_time":"2024-05-03T10:15:00.5+05:45",)"
            R"("video_file":"/m/recordings/42/1007/2024-05-03/42_1007_0_20240503_101500_1.h264"})");
}

class ScreenChunkStateTest : public ::testing::Test {
 protected:
  ScreenChunkState state() { return ScreenChunkState(dir_ / "v.h264", dir_ / "vmetadata.json"); }
  std::uintmax_t size() { return fs::exists(dir_ / "v.h264") ? fs::file_size(dir_ / "v.h264") : 0; }

  testing::TempDir dir_;
  console::Capture console_;
};

TEST_F(ScreenChunkStateTest, FirstFrameAtOnceThenOnlyPastOneMebibyte) {
  ScreenChunkState s = state();
  const std::vector<std::uint8_t> first(1000, 1), frame(300'000, 2);
  s.add_frame(first);
  EXPECT_EQ(size(), 1000u);  // the first frame makes the file at once
  EXPECT_FALSE(s.first_write());
  for (int i = 0; i < 3; ++i) s.add_frame(frame);  // 900,000 bytes: held
  EXPECT_EQ(size(), 1000u);
  EXPECT_EQ(s.pending_bytes(), 900'000u);
  s.add_frame(frame);  // 1,200,000 > 1 MiB: written
  EXPECT_EQ(size(), 1'201'000u);
  EXPECT_EQ(s.pending_bytes(), 0u);
  s.add_frame(first);
  s.flush();  // the chunk's end writes the rest
  EXPECT_EQ(size(), 1'202'000u);
  EXPECT_TRUE(console_.err_lines().empty());
}

// An earlier chunk of the same second may still wait for its upload under the same name:
// the new chunk never writes into it but takes the next free name, and its metadata follows.
TEST_F(ScreenChunkStateTest, AFileOfTheSameNameIsKeptAndTheChunkTakesTheNextName) {
  dir_.write("v.h264", std::string(5000, 'x'));
  dir_.write("v-2.h264", std::string(7, 'y'));
  ScreenChunkState s = state();
  s.add_frame({});  // the encoder skipped the first frame: the file is still made
  EXPECT_EQ(s.video_path(), dir_ / "v-3.h264");
  EXPECT_EQ(s.metadata_path(), dir_ / "v-3metadata.json");
  const std::vector<std::uint8_t> bytes(10, 3);
  s.add_frame(bytes);
  s.flush();
  EXPECT_EQ(fs::file_size(dir_ / "v-3.h264"), 10u);
  EXPECT_EQ(size(), 5000u) << "the earlier chunk is untouched";
  EXPECT_EQ(fs::file_size(dir_ / "v-2.h264"), 7u);

  ScreenChunkState free_name = state();
  fs::remove(dir_ / "v.h264");
  free_name.add_frame(bytes);
  EXPECT_EQ(free_name.video_path(), dir_ / "v.h264");
  EXPECT_EQ(free_name.metadata_path(), dir_ / "vmetadata.json");
  EXPECT_TRUE(console_.err_lines().empty());
}

TEST_F(ScreenChunkStateTest, BytesThatCouldNotBeWrittenStayPendingAndAreReported) {
  ScreenChunkState s = state();
  const std::vector<std::uint8_t> bytes(4096, 7);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  s.add_frame(bytes);
  const std::size_t pending = s.pending_bytes();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(size(), 1000u);
  EXPECT_EQ(pending, 4096u - 1000u);
  ASSERT_EQ(console_.err_lines().size(), 1u);
  EXPECT_NE(console_.err_lines()[0].find("❌ Failed to write recording file"), std::string::npos);
  EXPECT_NE(console_.err_lines()[0].find("(3096 bytes not written)"), std::string::npos);
  s.flush();  // the rest follows at the next write, appended
  EXPECT_EQ(size(), 4096u);
  EXPECT_EQ(s.pending_bytes(), 0u);
}

TEST_F(ScreenChunkStateTest, AFileThatDoesNotOpenKeepsEveryByte) {
  ScreenChunkState s(dir_ / "missing" / "v.h264", dir_ / "missing" / "m.json");
  const std::vector<std::uint8_t> bytes(100, 1);
  s.add_frame(bytes);
  s.add_frame(bytes);
  EXPECT_EQ(s.pending_bytes(), 200u);
  EXPECT_FALSE(s.first_write());
  fs::create_directory(dir_ / "missing");
  s.flush();
  EXPECT_EQ(s.pending_bytes(), 0u);
  EXPECT_EQ(fs::file_size(dir_ / "missing" / "v.h264"), 200u);
}

}  // namespace
}  // namespace vl::activity::screen_recording
