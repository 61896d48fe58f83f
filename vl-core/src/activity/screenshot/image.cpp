#include "activity/screenshot/image.h"

#include <fmt/format.h>
#include <vips/vips.h>
#include <webp/encode.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace vl::activity::screenshot {

namespace {

Status<> start_vips() {
  static const Status<> started = []() -> Status<> {
    if (VIPS_INIT("vl") != 0)
      return Err{fmt::format("libvips did not start: {}", vips_error_buffer())};
    // Every call brings new pixels: a cached result could only ever be stale.
    vips_cache_set_max(0);
    return ok_unit;
  }();
  return started;
}

std::string take_vips_error() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "libvips failed" : text;
}

struct Unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImagePtr = std::unique_ptr<VipsImage, Unref>;

struct GFree {
  void operator()(void* p) const { g_free(p); }
};

const char* webp_error_text(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_NULL_PARAMETER:
      return "missing parameter";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return "invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "bad picture dimension";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "partition overflow";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "bad write";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "file too big";
    case VP8_ENC_ERROR_USER_ABORT:
      return "aborted";
    default:
      return "encoding failed";
  }
}

}  // namespace

Status<> gaussian_blur(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int bands,
                       double sigma) {
  if (width == 0 || height == 0) return ok_unit;
  if (auto started = start_vips(); !started) return started;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * bands;
  ImagePtr in(vips_image_new_from_memory(pixels, bytes, static_cast<int>(width),
                                         static_cast<int>(height), bands, VIPS_FORMAT_UCHAR));
  if (!in) return Err{take_vips_error()};
  // Integer precision keeps 8-bit samples and takes the library's vectorised path.
  VipsImage* raw = nullptr;
  if (vips_gaussblur(in.get(), &raw, sigma, "precision", VIPS_PRECISION_INTEGER, nullptr) != 0)
    return Err{take_vips_error()};
  ImagePtr out(raw);
  std::size_t size = 0;
  std::unique_ptr<void, GFree> blurred(vips_image_write_to_memory(out.get(), &size));
  if (!blurred) return Err{take_vips_error()};
  if (size != bytes) return Err{"blurred image changed size"};
  std::memcpy(pixels, blurred.get(), bytes);
  return ok_unit;
}

Status<> gaussian_blur(RgbaImage& image, double sigma) {
  if (!has_all_pixels(image)) return Err{"image buffer shorter than its size"};
  return gaussian_blur(image.pixels.data(), image.width, image.height, 4, sigma);
}

Status<> resize_to_rgb(const RgbaImage& image, std::uint32_t width, std::uint32_t height,
                       std::optional<double> blur_sigma, std::vector<std::uint8_t>& rgb) {
  if (!has_all_pixels(image)) return Err{"image buffer shorter than its size"};
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return Err{"empty image"};
  if (auto started = start_vips(); !started) return started;
  const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
  // The library only reads the pixels.
  ImagePtr in(vips_image_new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), bytes,
                                         static_cast<int>(image.width),
                                         static_cast<int>(image.height), 4, VIPS_FORMAT_UCHAR));
  if (!in) return Err{take_vips_error()};
  // Alpha goes first: each channel is filtered on its own, so R, G and B come out the same.
  VipsImage* raw = nullptr;
  if (vips_extract_band(in.get(), &raw, 0, "n", 3, nullptr) != 0) return Err{take_vips_error()};
  ImagePtr colour(raw);
  raw = nullptr;
  // gap 0: the whole change of size through the Lanczos kernel, no box pre-shrink.
  if (vips_resize(colour.get(), &raw, static_cast<double>(width) / image.width, "vscale",
                  static_cast<double>(height) / image.height, "kernel", VIPS_KERNEL_LANCZOS3, "gap",
                  0.0, nullptr) != 0)
    return Err{take_vips_error()};
  ImagePtr out(raw);
  if (blur_sigma) {
    raw = nullptr;
    if (vips_gaussblur(out.get(), &raw, *blur_sigma, "precision", VIPS_PRECISION_INTEGER,
                       nullptr) != 0)
      return Err{take_vips_error()};
    out.reset(raw);
  }
  if (vips_image_get_width(out.get()) != static_cast<int>(width) ||
      vips_image_get_height(out.get()) != static_cast<int>(height))
    return Err{fmt::format("scaled to {}x{} instead of {}x{}", vips_image_get_width(out.get()),
                           vips_image_get_height(out.get()), width, height)};
  std::size_t size = 0;
  std::unique_ptr<void, GFree> pixels(vips_image_write_to_memory(out.get(), &size));
  if (!pixels) return Err{take_vips_error()};
  const auto* begin = static_cast<const std::uint8_t*>(pixels.get());
  rgb.assign(begin, begin + size);
  return ok_unit;
}

Result<std::vector<std::uint8_t>> encode_webp(const RgbaImage& image, float quality) {
  if (!has_all_pixels(image)) return Err{"image buffer shorter than its size"};
  WebPConfig config;
  if (!WebPConfigInit(&config)) return Err{"libwebp version mismatch"};
  config.quality = quality;
  config.thread_level = 1;  // lets the encoder use a second thread where it can
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return Err{"libwebp version mismatch"};
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  std::unique_ptr<WebPPicture, void (*)(WebPPicture*)> picture_guard(&picture, WebPPictureFree);
  if (!WebPPictureImportRGBA(&picture, image.pixels.data(), static_cast<int>(image.width) * 4))
    return Err{webp_error_text(picture.error_code)};
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter*)> writer_guard(
      &writer, WebPMemoryWriterClear);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) return Err{webp_error_text(picture.error_code)};
  return std::vector<std::uint8_t>(writer.mem, writer.mem + writer.size);
}

}  // namespace vl::activity::screenshot
