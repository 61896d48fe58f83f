// The real display: a fresh Xvfb screen of 1920x1080 showing a hard black and white edge.

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdlib>

#include "activity/screenshot/screenshot.h"
#include "platform/fake/env.h"
#include "state/cells.h"
#include "state/current_user.h"
#include "testing/temp_dir.h"
#include "upload/fake/media_queue.h"
// After the project's headers: Xlib defines Status, Bool and others as macros.
#include "../../platform/desktop/x11_test_display.h"

namespace vl::activity::screenshot {
namespace {

namespace fs = std::filesystem;

// Red channel of a row of the decoded file, and its size.
struct Row {
  int width = 0, height = 0;
  std::vector<int> red;
};

Row decode_row(const std::string& file, int y) {
  const std::string bytes = testing::TempDir::read(file);
  Row row;
  std::uint8_t* px = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size(), &row.width, &row.height);
  if (!px) return row;
  for (int x = 0; x < row.width; ++x)
    row.red.push_back(px[(static_cast<std::size_t>(y) * row.width + x) * 4]);
  WebPFree(px);
  return row;
}

class X11ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dpy_);
    window_ = std::make_unique<vl::testing::TestWindow>(dpy_.get(), 0, 0, 1920, 1080);
    window_->fill(0x000000, 0, 0, 960, 1080);
    window_->fill(0xFFFFFF, 960, 0, 960, 1080);
    state::User user;
    user.user_id = 5;
    user.organisation_id = 9;
    *state::CURRENT_USER->lock() = user;
  }
  void TearDown() override { *state::CURRENT_USER->lock() = std::nullopt; }

  std::string only_path(const std::vector<std::string>& paths) {
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_EQ(queue_.jobs().size(), paths.size());
    return paths.empty() ? std::string() : paths.front();
  }

  vl::testing::DisplayPtr dpy_ = vl::testing::open_test_display();
  std::unique_ptr<vl::testing::TestWindow> window_;
  testing::TempDir dir_;
  platform::FakeEnv env_{{{"VL_MEDIA_DIR", dir_.path().string()},
                          {"DISPLAY", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""}}};
  upload::FakeMediaQueue queue_;
};

TEST_F(X11ScreenshotTest, TheScreenAtFullSizeUnderTheUsersDayFolder) {
  const std::string path = only_path(capture_and_queue_screenshot(false));
  ASSERT_FALSE(path.empty());
  const fs::path file(path);
  EXPECT_EQ(file.parent_path().parent_path(), dir_ / "screenshots/9/5");
  // 9_5_<start>_<interval id>_<date>_<time>_<process>_1.webp
  std::vector<std::string> fields;
  std::string name = file.stem().string();
  for (std::size_t pos = 0, next; pos <= name.size(); pos = next + 1) {
    next = std::min(name.find('_', pos), name.size());
    fields.push_back(name.substr(pos, next - pos));
  }
  EXPECT_EQ(file.extension(), ".webp");
  ASSERT_GE(fields.size(), 8u) << name;
  EXPECT_EQ(fields[0], "9");
  EXPECT_EQ(fields[1], "5");
  EXPECT_EQ(fields[3].size(), 36u);
  EXPECT_EQ(fields[4].size(), 8u);
  EXPECT_EQ(fields[5].size(), 6u);
  EXPECT_EQ(fields.back(), "1");
  const Row row = decode_row(path, 540);
  ASSERT_EQ(row.width, 1920);
  ASSERT_EQ(row.height, 1080);
  EXPECT_LT(row.red[940], 16);
  EXPECT_GT(row.red[980], 239);
}

TEST_F(X11ScreenshotTest, BlurSpreadsTheEdge) {
  const std::string sharp = only_path(capture_and_queue_screenshot(false));
  const std::string blurred = [&] {
    upload::FakeMediaQueue second;
    auto paths = capture_and_queue_screenshot(true);
    return paths.size() == 1 ? paths[0] : std::string();
  }();
  ASSERT_FALSE(blurred.empty());
  const Row a = decode_row(sharp, 540), b = decode_row(blurred, 540);
  ASSERT_EQ(b.width, 1920);
  // Sharp: the edge jumps within a pixel or two; blurred: it rises over tens of pixels.
  EXPECT_LT(a.red[950], 16);
  EXPECT_GT(b.red[950], 20);
  EXPECT_LT(b.red[950], 90);
  EXPECT_GT(b.red[970], 165);
  EXPECT_LT(b.red[970], 235);
  EXPECT_NEAR(b.red[960], 128, 30);
  // Far from the edge the blur leaves the colours.
  EXPECT_LT(b.red[200], 16);
  EXPECT_GT(b.red[1700], 239);
}

}  // namespace
}  // namespace vl::activity::screenshot
