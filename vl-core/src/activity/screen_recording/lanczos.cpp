#include "activity/screen_recording/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl::activity::screen_recording {

namespace {

constexpr int kShift = 14;
constexpr std::int32_t kOne = 1 << kShift;
constexpr double kLobes = 3.0;

double lanczos(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

std::uint8_t clamp_byte(std::int32_t sum) {
  const std::int32_t v = (sum + (kOne >> 1)) >> kShift;
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// One vertical output row: the weighted sum of `count` input rows, over whole rows. Built
// also for AVX2, picked at run time where the processor has it.
__attribute__((target_clones("avx2", "default"))) void vertical_row(
    const std::uint8_t* first_row, std::size_t row_bytes, const std::int16_t* weights,
    std::uint32_t count, std::int32_t* sums, std::uint8_t* out) {
  std::fill(sums, sums + row_bytes, 0);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::int32_t w = weights[k];
    const std::uint8_t* src = first_row + k * row_bytes;
    for (std::size_t x = 0; x < row_bytes; ++x) sums[x] += w * src[x];
  }
  for (std::size_t x = 0; x < row_bytes; ++x) out[x] = clamp_byte(sums[x]);
}

// Room after the vertical pass's rows for a tap one pixel past the end, read two pixels
// at a time.
constexpr std::size_t kSlack = 16;

// One output row of the horizontal pass: R, G, B of each output pixel from its taps of
// RGBA pixels, taken in pairs.
void horizontal_row(const std::uint8_t* row, const LanczosScaler::Axis& axis, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < axis.out; ++x) {
    const LanczosScaler::Taps& t = axis.taps[x];
    const std::int16_t* w = axis.weights.data() + t.first_weight;
    const std::uint8_t* p = row + static_cast<std::size_t>(t.start) * 4;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = _mm_setzero_si128();
    for (std::uint32_t k = 0; k < t.count; k += 2, p += 8) {
      // Two pixels r0 g0 b0 a0 r1 g1 b1 a1 become r0 r1 g0 g1 b0 b1 a0 a1 as 16-bit values,
      // so one multiply-add weighs both.
      const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128i paired =
          _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero);
      const __m128i weights = _mm_set1_epi32(static_cast<std::uint16_t>(w[k]) |
                                             static_cast<std::int32_t>(w[k + 1]) << 16);
      sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, weights));
    }
    sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kOne >> 1)), kShift);
    const int rgba = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sum, zero), zero));
    std::memcpy(out + 3 * x, &rgba, 3);
#else
    std::int32_t r = 0, g = 0, b = 0;
    for (std::uint32_t k = 0; k < t.count; ++k, p += 4) {
      r += w[k] * p[0];
      g += w[k] * p[1];
      b += w[k] * p[2];
    }
    out[3 * x] = clamp_byte(r);
    out[3 * x + 1] = clamp_byte(g);
    out[3 * x + 2] = clamp_byte(b);
#endif
  }
}

}  // namespace

LanczosScaler::Axis LanczosScaler::make_axis(std::uint32_t in, std::uint32_t out, bool pairs) {
  Axis axis;
  axis.in = in;
  axis.out = out;
  const double scale = static_cast<double>(in) / out;
  // Shrinking widens the kernel by the factor; growing keeps it at three input samples.
  const double stretch = std::max(scale, 1.0);
  const double support = kLobes * stretch;
  std::vector<double> w;
  for (std::uint32_t i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    const auto lo = static_cast<std::int64_t>(std::floor(centre - support)) + 1;
    const auto hi = static_cast<std::int64_t>(std::floor(centre + support));
    // Taps beyond an edge fall on the edge's pixel.
    const auto first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(lo, 0, in - 1));
    const auto last = static_cast<std::uint32_t>(std::clamp<std::int64_t>(hi, 0, in - 1));
    w.assign(last - first + 1, 0.0);
    double total = 0;
    for (std::int64_t j = lo; j <= hi; ++j) {
      const double v = lanczos((j - centre) / stretch);
      w[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, in - 1) - first)] += v;
      total += v;
    }
    Taps t{first, last - first + 1, static_cast<std::uint32_t>(axis.weights.size())};
    std::int32_t sum = 0;
    std::size_t biggest = 0;
    for (std::size_t k = 0; k < w.size(); ++k) {
      const auto q = static_cast<std::int16_t>(std::lround(w[k] / total * kOne));
      axis.weights.push_back(q);
      sum += q;
      if (w[k] > w[biggest]) biggest = k;
    }
    // Rounding must not change the sum, or flat areas would drift.
    axis.weights[t.first_weight + biggest] =
        static_cast<std::int16_t>(axis.weights[t.first_weight + biggest] + (kOne - sum));
    // An even number of taps, so they go in pairs; the extra one weighs nothing and may lie
    // one sample past the end (the buffers keep room for it).
    if (pairs && t.count % 2 != 0) {
      axis.weights.push_back(0);
      ++t.count;
    }
    axis.taps.push_back(t);
  }
  return axis;
}

void LanczosScaler::scale_to_rgb(const platform::desktop::RgbaImage& image, std::uint32_t width,
                                 std::uint32_t height, std::vector<std::uint8_t>& rgb) {
  if (rows_.in != image.height || rows_.out != height)
    rows_ = make_axis(image.height, height, false);
  if (columns_.in != image.width || columns_.out != width)
    columns_ = make_axis(image.width, width, true);
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  sums_.resize(row_bytes);
  between_.resize(row_bytes * height + kSlack);
  rgb.resize(static_cast<std::size_t>(width) * height * 3);

  // Vertical: whole rows at a time, all four channels (the loops vectorise).
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& t = rows_.taps[y];
    vertical_row(image.pixels.data() + t.start * row_bytes, row_bytes,
                 rows_.weights.data() + t.first_weight, t.count, sums_.data(),
                 between_.data() + y * row_bytes);
  }

  // Horizontal: each output pixel from its taps, alpha left behind.
  for (std::uint32_t y = 0; y < height; ++y) {
    horizontal_row(between_.data() + y * row_bytes, columns_,
                   rgb.data() + static_cast<std::size_t>(y) * width * 3);
  }
}

}  // namespace vl::activity::screen_recording
