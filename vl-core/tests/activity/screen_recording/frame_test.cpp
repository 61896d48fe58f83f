#include "activity/screen_recording/frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "activity/screen_recording/encoder.h"
#include "h264_decode.h"

namespace vl::activity::screen_recording {
namespace {

using platform::desktop::RgbaImage;

RgbaImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = r;
    img.pixels[i + 1] = g;
    img.pixels[i + 2] = b;
    img.pixels[i + 3] = 255;
  }
  return img;
}

// BT.601 limited range from the defining formulas.
struct Yuv {
  int y, u, v;
};
Yuv bt601(double r, double g, double b) {
  return {static_cast<int>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255)),
          static_cast<int>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)),
          static_cast<int>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))};
}

TEST(RgbToI420, PureColoursGiveTheLimitedRangeValues) {
  const struct {
    std::uint8_t r, g, b;
    Yuv expected;
  } cases[] = {
      {0, 0, 0, {16, 128, 128}},
      {255, 255, 255, {235, 128, 128}},
      {255, 0, 0, {81, 90, 240}},
      {0, 255, 0, {145, 54, 34}},
      {0, 0, 255, {41, 240, 110}},
      {128, 128, 128, {126, 128, 128}},
      {0x20, 0x40, 0xC0, bt601(0x20, 0x40, 0xC0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    const Yuv formula = bt601(c.r, c.g, c.b);
    EXPECT_NEAR(formula.y, c.expected.y, 1);
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 6 * 4; ++i) rgb.insert(rgb.end(), {c.r, c.g, c.b});
    I420Frame f;
    rgb_to_i420(rgb.data(), 6 * 3, 6, 4, f);
    ASSERT_EQ(f.y.size(), 24u);
    ASSERT_EQ(f.u.size(), 6u);
    for (auto y : f.y) EXPECT_NEAR(y, c.expected.y, 1);
    for (auto u : f.u) EXPECT_NEAR(u, c.expected.u, 1);
    for (auto v : f.v) EXPECT_NEAR(v, c.expected.v, 1);
  }
}

TEST(RgbToI420, ChromaIsTheAverageOfEachTwoByTwoBlock) {
  // Left column red, right column blue: every 2 x 2 block holds two of each.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 2; ++y) rgb.insert(rgb.end(), {255, 0, 0, 0, 0, 255});
  I420Frame f;
  rgb_to_i420(rgb.data(), 6, 2, 2, f);
  const Yuv mixed = bt601(127.5, 0, 127.5);
  EXPECT_NEAR(f.u[0], mixed.u, 1);
  EXPECT_NEAR(f.v[0], mixed.v, 1);
  EXPECT_NEAR(f.y[0], bt601(255, 0, 0).y, 1);
  EXPECT_NEAR(f.y[1], bt601(0, 0, 255).y, 1);
}

TEST(FramePipeline, EveryDisplaySizeBecomes1280By720) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1920, 1080}, {1280, 1024}, {1366, 768},
                                                           {800, 600},   {3840, 2160}, {1281, 721}};
  FramePipeline pipeline;
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    I420Frame f;
    ASSERT_TRUE(pipeline.convert(solid(w, h, 0, 255, 0), false, f));
    EXPECT_EQ(f.width, 1280u);
    EXPECT_EQ(f.height, 720u);
    ASSERT_EQ(f.y.size(), 1280u * 720u);
    ASSERT_EQ(f.u.size(), 640u * 360u);
    EXPECT_NEAR(f.y[360 * 1280 + 640], 145, 2);
    EXPECT_NEAR(f.u[180 * 640 + 320], 54, 2);
  }
}

TEST(FramePipeline, BlurSoftensTheScaledFrame) {
  // Left half black, right half white, on a display already 1280 x 720.
  RgbaImage img = solid(1280, 720, 0, 0, 0);
  for (std::uint32_t y = 0; y < 720; ++y)
    for (std::uint32_t x = 640; x < 1280; ++x)
      for (int c = 0; c < 3; ++c)
        img.pixels[(static_cast<std::size_t>(y) * 1280 + x) * 4 + c] = 255;
  FramePipeline pipeline;
  I420Frame sharp, blurred;
  ASSERT_TRUE(pipeline.convert(img, false, sharp));
  ASSERT_TRUE(pipeline.convert(img, true, blurred));
  const std::size_t row = 360 * 1280;
  EXPECT_NEAR(sharp.y[row + 630], 16, 2);
  EXPECT_GT(blurred.y[row + 630], 40);  // ten pixels from the edge, one standard deviation
  EXPECT_LT(blurred.y[row + 630], 90);
  EXPECT_NEAR(blurred.y[row + 100], 16, 2);
}

TEST(FramePipeline, AShortBufferIsRefused) {
  RgbaImage img = solid(10, 10, 1, 2, 3);
  img.pixels.pop_back();
  FramePipeline pipeline;
  I420Frame f;
  EXPECT_FALSE(pipeline.convert(img, false, f));
}

TEST(H264Encoder, FramesDecodeAt1280By720) {
  auto encoder = H264Encoder::create(1280, 720);
  ASSERT_TRUE(encoder) << encoder.error();
  FramePipeline pipeline;
  I420Frame f;
  ASSERT_TRUE(pipeline.convert(solid(1920, 1080, 0x20, 0x40, 0xC0), false, f));
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(encoder->encode(f, stream));
  // Annex B: the stream opens with a start code and its parameter sets.
  ASSERT_GT(stream.size(), 5u);
  EXPECT_EQ(stream[0], 0);
  EXPECT_EQ(stream[1], 0);
  const auto frames =
      decode_h264(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
  ASSERT_GE(frames.size(), 1u);
  const Yuv expected = bt601(0x20, 0x40, 0xC0);
  for (const auto& d : frames) {
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 720);
    EXPECT_NEAR(d.y, expected.y, 4);
    EXPECT_NEAR(d.u, expected.u, 4);
    EXPECT_NEAR(d.v, expected.v, 4);
  }
  I420Frame wrong;
  rgb_to_i420(std::vector<std::uint8_t>(4 * 4 * 3).data(), 12, 4, 4, wrong);
  EXPECT_FALSE(encoder->encode(wrong, stream));
}

}  // namespace
}  // namespace vl::activity::screen_recording
