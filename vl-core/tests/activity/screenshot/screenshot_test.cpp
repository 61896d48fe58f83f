#include "activity/screenshot/screenshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <array>

#include "platform/console.h"
#include "platform/desktop/fake/displays.h"
#include "platform/desktop/fake/window.h"
#include "platform/fake/clock.h"
#include "platform/fake/env.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "testing/temp_dir.h"
#include "upload/fake/media_queue.h"

namespace vl::activity::screenshot {
namespace {

namespace fs = std::filesystem;
using platform::desktop::DisplayInfo;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using upload::FakeMediaQueue;

constexpr const char* kIntervalId = "0b0e7c2a-1111-4222-8333-444455556666";

struct Decoded {
  int width = 0, height = 0;
  std::array<int, 4> first_pixel{};
};

// The file decoded by libwebp's own decoder.
std::optional<Decoded> decode(const fs::path& file) {
  const std::string bytes = testing::TempDir::read(file);
  int w = 0, h = 0;
  std::uint8_t* px =
      WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &w, &h);
  if (!px) return std::nullopt;
  Decoded d{w, h, {px[0], px[1], px[2], px[3]}};
  WebPFree(px);
  return d;
}

std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
  return out;
}

// A logged-in user (organisation 42, user 1007), two displays, a foreground window of
// "Visual Studio Code", the media root in a fresh folder and the clock at
// 2023-11-15 03:58:20 local (+05:45).
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state::User user;
    user.user_id = 1007;
    user.organisation_id = 42;
    *state::CURRENT_USER->lock() = user;
    state::TRACKING_START_COUNT.store(3);
    ASSERT_TRUE(state::set_current_interval_id(kIntervalId));
    displays_.add({.id = 11, .name = "A", .width = 64, .height = 48}, 0x2040C0FF);
    displays_.add({.id = 12, .name = "B", .x = 64, .width = 40, .height = 30}, 0xF0E0D0FF);
    windows_.set_process(100, "/opt/vs/Visual Studio Code.exe");
    windows_.show(1, {"main.cpp — project", 100});
    console_.clear();
  }
  void TearDown() override {
    *state::CURRENT_USER->lock() = std::nullopt;
    state::TRACKING_START_COUNT.store(0);
    (void)state::clear_current_interval_id();
  }

  fs::path folder() const { return dir_ / "screenshots/42/1007/2023-11-15"; }
  std::string name(int display) const {
    return fmt::format("42_1007_3_{}_20231115_035820_visual-studio-code_{}.webp", kIntervalId,
                       display);
  }

  testing::TempDir dir_;
  platform::FakeEnv env_{{{"VL_MEDIA_DIR", dir_.path().string()}}};
  platform::FakeClock clock_{{1'700'000'000, 0}, 5 * 3600 + 45 * 60};
  platform::desktop::FakeDisplaySource displays_;
  platform::desktop::FakeWindowSource windows_;
  FakeMediaQueue queue_;
  console::Capture console_;
};

TEST_F(ScreenshotTest, TimedCaptureWritesOneWebpPerDisplayAndQueuesEach) {
  const std::vector<std::string> paths = capture_and_queue_screenshot(false);

  const std::string p1 = (folder() / name(1)).string(), p2 = (folder() / name(2)).string();
  EXPECT_THAT(paths, UnorderedElementsAre(p1, p2));
  EXPECT_THAT(files_below(dir_.path()),
              UnorderedElementsAre("screenshots/42/1007/2023-11-15/" + name(1),
                                   "screenshots/42/1007/2023-11-15/" + name(2)));
  auto a = decode(p1), b = decode(p2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->width, 64);
  EXPECT_EQ(a->height, 48);
  EXPECT_EQ(b->width, 40);
  EXPECT_EQ(b->height, 30);
  EXPECT_NEAR(a->first_pixel[0], 0x20, 8);
  EXPECT_NEAR(a->first_pixel[2], 0xC0, 8);
  EXPECT_NEAR(b->first_pixel[0], 0xF0, 8);

  const auto jobs = queue_.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(jobs[i].kind, FakeMediaQueue::Kind::Screenshot);
    EXPECT_EQ(jobs[i].file_path, paths[i]);  // queued in the order answered
    EXPECT_EQ(jobs[i].file_name, fs::path(paths[i]).filename().string());
    EXPECT_EQ(jobs[i].app_name, "Visual Studio Code");
    EXPECT_EQ(jobs[i].window_title, "main.cpp — project");
  }
  const auto out = console_.out_lines();
  EXPECT_EQ(out.front(), "🖥️ Starting screenshot capture...");
  EXPECT_TRUE(console_.contains("📸 Successfully captured 2 screenshots"));
  EXPECT_TRUE(console_.contains("Screenshot saved: " + p1));
  EXPECT_TRUE(console_.contains("📤 Adding screenshot to upload queue: " + name(2)));
  EXPECT_EQ(out.back(), "📤 Added 2 screenshots to upload queue");
  EXPECT_TRUE(console_.err_lines().empty());
}

TEST_F(ScreenshotTest, AFailingDisplayLeavesTheOthersFiles) {
  displays_.fail_capture(11, "BadMatch");
  const auto paths = capture_and_queue_screenshot(true);
  EXPECT_THAT(paths, ElementsAre((folder() / name(2)).string()));
  EXPECT_THAT(console_.err_lines(),
              ElementsAre("Failed to capture screenshot for display 11: BadMatch"));
  EXPECT_EQ(queue_.jobs().size(), 1u);
  auto b = decode(paths[0]);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width, 40);  // blurred at its captured size
  EXPECT_NEAR(b->first_pixel[1], 0xE0, 8);
}

TEST_F(ScreenshotTest, NobodyLoggedInCapturesNothing) {
  *state::CURRENT_USER->lock() = std::nullopt;
  EXPECT_TRUE(capture_and_queue_screenshot(false).empty());
  EXPECT_THAT(
      console_.err_lines(),
      ElementsAre("❌ No user logged in - cannot capture screenshot",
                  "❌ No screenshots captured - check permissions and display configuration"));
  EXPECT_TRUE(queue_.jobs().empty());
  EXPECT_TRUE(files_below(dir_.path()).empty());
}

TEST_F(ScreenshotTest, FailedEnumerationCountsAsNoDisplay) {
  displays_.fail_enumerate("no randr");
  EXPECT_TRUE(capture_and_queue_screenshot(false).empty());
  EXPECT_THAT(
      console_.err_lines(),
      ElementsAre("❌ No screenshots captured - check permissions and display configuration"));
  EXPECT_TRUE(queue_.jobs().empty());
}

TEST_F(ScreenshotTest, AFolderThatCannotBeMadeIsReported) {
  dir_.write("screenshots", "a file where the folder goes");
  displays_.fail_capture(12, "gone");
  EXPECT_TRUE(capture_and_queue_screenshot(false).empty());
  auto errors = console_.err_lines();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_THAT((std::vector<std::string>{errors[0], errors[1]}),
              UnorderedElementsAre("Failed to capture screenshot for display 12: gone",
                                   ::testing::StartsWith("Failed to create directory: ")));
  EXPECT_EQ(errors[2], "❌ No screenshots captured - check permissions and display configuration");
  EXPECT_TRUE(queue_.jobs().empty());
}

TEST_F(ScreenshotTest, NoForegroundWindowAndNoTrackingStartYet) {
  windows_.clear_foreground();
  state::TRACKING_START_COUNT.store(0);
  const auto paths = capture_and_queue_screenshot(false);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_THAT(fs::path(paths[0]).filename().string(),
              ::testing::MatchesRegex("42_1007_0_.*_20231115_035820_unknown_[12]\\.webp"));
  EXPECT_EQ(queue_.jobs()[0].app_name, "Unknown");
  EXPECT_EQ(queue_.jobs()[0].window_title, "Unknown");
}

TEST_F(ScreenshotTest, SameSecondCapturesKeepEveryFile) {
  // The timed capture and a suspicious one in the same second, same interval and window.
  const auto timed = capture_and_queue_screenshot(true);
  capture_suspicious_screenshot({"rapid_clicking"});
  const auto jobs = queue_.jobs();
  ASSERT_EQ(jobs.size(), 4u);
  std::vector<std::string> names;
  for (const auto& j : jobs) names.push_back(j.file_name);
  // The later file of a name takes "-2" before its extension.
  auto second = [&](int display) {
    std::string n = name(display);
    return n.insert(n.size() - std::string_view(".webp").size(), "-2");
  };
  EXPECT_THAT(names, UnorderedElementsAre(name(1), name(2), second(1), second(2)));
  EXPECT_EQ(files_below(folder()).size(), 4u);
  for (const auto& j : jobs) EXPECT_TRUE(decode(j.file_path)) << j.file_path;
}

TEST_F(ScreenshotTest, SuspiciousCaptureIsUnblurredAndQueuedWithItsPatterns) {
  const std::vector<std::string> patterns{"rapid_clicking", "say \"hi\""};
  run_suspicious_screenshot_thread(patterns);
  const auto jobs = queue_.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& j : jobs) {
    EXPECT_EQ(j.kind, FakeMediaQueue::Kind::SuspiciousScreenshot);
    EXPECT_EQ(j.patterns, patterns);
    EXPECT_EQ(j.app_name, "Visual Studio Code");
    EXPECT_EQ(j.window_title, "main.cpp — project");
    EXPECT_EQ(fs::path(j.file_path).parent_path(), folder());
  }
  EXPECT_TRUE(console_.contains(
      "🚨 Suspicious activity detected — capturing unblurred screenshot (patterns: "
      "[\"rapid_clicking\", \"say \\\"hi\\\"\"])"));
  EXPECT_EQ(console_.out_lines().back(),
            "📤 Suspicious activity screenshot queued (2 file(s), patterns: [\"rapid_clicking\", "
            "\"say \\\"hi\\\"\"])");
}

TEST_F(ScreenshotTest, SuspiciousCaptureWithNothingSaved) {
  displays_.fail_enumerate("no displays");
  capture_suspicious_screenshot({});
  EXPECT_TRUE(console_.contains(
      "🚨 Suspicious activity detected — capturing unblurred screenshot (patterns: [])"));
  EXPECT_THAT(console_.err_lines(),
              ElementsAre("❌ Suspicious activity screenshot: no files captured"));
  EXPECT_TRUE(queue_.jobs().empty());
}

TEST(QuotedList, EscapesLikeTheMessagesShowThem) {
  EXPECT_EQ(quoted_list({}), "[]");
  EXPECT_EQ(quoted_list({"a"}), "[\"a\"]");
  EXPECT_EQ(quoted_list({"a\\b", "t\tn\n", "\x01"}), R"(["a\\b", "t\tn\n", "\u{1}"])");
}

}  // namespace
}  // namespace vl::activity::screenshot
