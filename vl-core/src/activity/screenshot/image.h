#pragma once

// Pixel work on captured RGBA images: Gaussian blur, Lanczos scaling and lossy WebP encoding.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"
#include "platform/desktop/displays.h"

namespace vl::activity::screenshot {

using platform::desktop::RgbaImage;

// The Gaussian blur's standard deviation (pixels) and the WebP quality of every screenshot.
inline constexpr double kBlurSigma = 10.0;
inline constexpr float kWebpQuality = 80.0f;

// Blurs all four channels in place with a Gaussian of the given standard deviation (pixels),
// keeping the size.
Status<> gaussian_blur(RgbaImage& image, double sigma);
// The same on packed 8-bit pixels of `bands` channels (rows of width x bands bytes).
Status<> gaussian_blur(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int bands,
                       double sigma);

// Stretches the image to exactly width x height with a Lanczos filter of 3 lobes (aspect
// ratio not kept), blurs it when a standard deviation is given, drops alpha, and writes the
// R, G, B bytes (rows of width x 3 bytes) to `rgb`.
Status<> resize_to_rgb(const RgbaImage& image, std::uint32_t width, std::uint32_t height,
                       std::optional<double> blur_sigma, std::vector<std::uint8_t>& rgb);

// Lossy WebP of the image at the quality (0 to 100), alpha kept.
Result<std::vector<std::uint8_t>> encode_webp(const RgbaImage& image, float quality);

// True when the pixel buffer holds at least width x height x 4 bytes.
inline bool has_all_pixels(const RgbaImage& image) {
  return image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height * 4;
}

}  // namespace vl::activity::screenshot
