#include "activity/screen_recording/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "activity/screen_recording/encoder.h"
#include "activity/screen_recording/lanczos.h"
#include "activity/screenshot/image.h"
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

// A picture with hard edges and fine detail: squares of colour crossed by thin lines.
RgbaImage detailed(std::uint32_t w, std::uint32_t h) {
  RgbaImage img = solid(w, h, 0, 0, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      const bool line = x % 37 == 0 || y % 23 == 0;
      p[0] = line ? 255 : static_cast<std::uint8_t>((x / 64) * 40);
      p[1] = line ? 255 : static_cast<std::uint8_t>((y / 48) * 30);
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
    }
  return img;
}

// The same two passes worked out plainly in double precision: vertical, rounded to bytes,
// then horizontal; edges repeat their outermost pixel.
double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-12) return 1;
  if (x >= 3) return 0;
  const double px = 3.14159265358979323846 * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}
std::vector<std::pair<int, double>> reference_taps(int in, int out, int i) {
  const double scale = double(in) / out, stretch = std::max(scale, 1.0);
  const double centre = (i + 0.5) * scale - 0.5;
  std::vector<std::pair<int, double>> taps;
  double total = 0;
  for (int j = int(std::floor(centre - 3 * stretch)) + 1;
       j <= int(std::floor(centre + 3 * stretch)); ++j) {
    const double w = lanczos3((j - centre) / stretch);
    taps.emplace_back(std::clamp(j, 0, in - 1), w);
    total += w;
  }
  for (auto& t : taps) t.second /= total;
  return taps;
}
int to_byte(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

TEST(LanczosScaler, MatchesAPlainDoublePrecisionLanczos3) {
  const std::pair<int, int> sizes[] = {{1920, 1080}, {1280, 1024}, {800, 600}, {1367, 769}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const RgbaImage img = detailed(w, h);
    std::vector<std::uint8_t> ours;
    LanczosScaler scaler;
    scaler.scale_to_rgb(img, 1280, 720, ours);
    ASSERT_EQ(ours.size(), 1280u * 720u * 3u);
    int worst = 0;
    // Every ninth row, every column (the borders included).
    for (int y = 0; y < 720; y += 9) {
      std::vector<int> row(static_cast<std::size_t>(w) * 3);
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          double v = 0;
          for (auto [j, wt] : reference_taps(h, 720, y))
            v += wt * img.pixels[(static_cast<std::size_t>(j) * w + x) * 4 + c];
          row[x * 3 + c] = to_byte(v);
        }
      for (int x = 0; x < 1280; ++x)
        for (int c = 0; c < 3; ++c) {
          double v = 0;
          for (auto [j, wt] : reference_taps(w, 1280, x)) v += wt * row[j * 3 + c];
          const int got = ours[(static_cast<std::size_t>(y) * 1280 + x) * 3 + c];
          worst = std::max(worst, std::abs(got - to_byte(v)));
        }
    }
    // The 14-bit weights round a little differently, and a byte off after the first pass can
    // come out two off after the second.
    EXPECT_LE(worst, 2);
  }
}

TEST(LanczosScaler, CloseToTheImageLibrarysLanczos3WhenShrinking) {
  for (auto [w, h] : {std::pair{1920u, 1080u}, {2560u, 1440u}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const RgbaImage img = detailed(w, h);
    std::vector<std::uint8_t> ours, library;
    LanczosScaler scaler;
    scaler.scale_to_rgb(img, 1280, 720, ours);
    ASSERT_TRUE(screenshot::resize_to_rgb(img, 1280, 720, std::nullopt, library));
    ASSERT_EQ(ours.size(), library.size());
    // The library places its taps on a coarser grid; away from the borders the two stay
    // within a few levels even on one-pixel lines.
    double total = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 8; y < 712; ++y)
      for (std::size_t i = (y * 1280 + 8) * 3; i < (y * 1280 + 1272) * 3; ++i, ++n)
        total += std::abs(int(ours[i]) - int(library[i]));
    EXPECT_LT(total / n, 2.0);
  }
}

TEST(LanczosScaler, WeightsAddUpAndPairsPadWithNothing) {
  for (auto [in, out] : {std::pair{1920u, 1280u}, {1024u, 720u}, {600u, 720u}, {7u, 3u}}) {
    for (bool pairs : {false, true}) {
      const auto axis = LanczosScaler::make_axis(in, out, pairs);
      ASSERT_EQ(axis.taps.size(), out);
      for (const auto& t : axis.taps) {
        int sum = 0;
        for (std::uint32_t k = 0; k < t.count; ++k) sum += axis.weights[t.first_weight + k];
        EXPECT_EQ(sum, 1 << 14);
        if (pairs) {
          EXPECT_EQ(t.count % 2, 0u);
          EXPECT_LE(t.start + t.count, in + 1);  // at most one tap of weight 0 past the end
          if (t.start + t.count == in + 1) {
            EXPECT_EQ(axis.weights[t.first_weight + t.count - 1], 0);
          }
        } else {
          EXPECT_LE(t.start + t.count, in);
        }
      }
    }
  }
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
