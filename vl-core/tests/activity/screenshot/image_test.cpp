#include "activity/screenshot/image.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <array>
#include <cstdlib>

namespace vl::activity::screenshot {
namespace {

using Rgba = std::array<int, 4>;

// Left half opaque black, right half transparent white: a hard edge at x = width / 2.
RgbaImage two_halves(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      const bool right = x >= w / 2;
      p[0] = p[1] = p[2] = right ? 255 : 0;
      p[3] = right ? 0 : 255;
    }
  return img;
}

Rgba at(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(GaussianBlur, SoftensAHardEdgeInAllFourChannels) {
  RgbaImage img = two_halves(200, 60);
  ASSERT_TRUE(gaussian_blur(img, 10.0));
  ASSERT_EQ(img.width, 200u);
  ASSERT_EQ(img.height, 60u);
  ASSERT_EQ(img.pixels.size(), 200u * 60u * 4u);
  // Far from the edge nothing changes.
  EXPECT_EQ(at(img, 5, 30), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(at(img, 195, 30), (Rgba{255, 255, 255, 0}));
  // At the edge both sides meet half way; colour and alpha alike.
  for (std::uint32_t x : {99u, 100u}) {
    const Rgba p = at(img, x, 30);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 128, 20) << x;
    EXPECT_NEAR(p[3], 128, 20) << x;
  }
  // One standard deviation out, about a sixth of the other side shows through.
  EXPECT_NEAR(at(img, 90, 30)[0], 255 * 0.16, 15);
  EXPECT_NEAR(at(img, 110, 30)[3], 255 * 0.16, 15);
  // The rise is gradual: no step larger than a few levels between neighbours.
  for (std::uint32_t x = 60; x < 140; ++x)
    EXPECT_LE(std::abs(at(img, x + 1, 30)[0] - at(img, x, 30)[0]), 12) << x;
}

TEST(GaussianBlur, AShortBufferIsRefused) {
  RgbaImage img{10, 10, std::vector<std::uint8_t>(10 * 10 * 4 - 1)};
  EXPECT_FALSE(gaussian_blur(img, 10.0));
}

TEST(EncodeWebp, DecodesToTheSameSizeColoursAndAlpha) {
  RgbaImage img = two_halves(321, 97);  // odd sizes
  auto encoded = encode_webp(img, 80.0f);
  ASSERT_TRUE(encoded) << encoded.error();
  ASSERT_GT(encoded->size(), 12u);
  EXPECT_EQ(std::string(encoded->begin(), encoded->begin() + 4), "RIFF");
  int w = 0, h = 0;
  std::uint8_t* decoded = WebPDecodeRGBA(encoded->data(), encoded->size(), &w, &h);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, 321);
  EXPECT_EQ(h, 97);
  RgbaImage back{321, 97, std::vector<std::uint8_t>(decoded, decoded + 321 * 97 * 4)};
  WebPFree(decoded);
  const Rgba left = at(back, 20, 50);
  EXPECT_NEAR(left[0], 0, 6);
  EXPECT_EQ(left[3], 255);
  const Rgba right = at(back, 300, 50);
  EXPECT_EQ(right[3], 0);  // alpha kept
}

}  // namespace
}  // namespace vl::activity::screenshot
