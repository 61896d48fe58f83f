// One blurred screenshot of a 1920x1080 display (capture, Gaussian blur, WebP at quality 80)
// against libwebp's own one-call encode of the same captured pixels; prints the ratio.
//
// The screen shows a desktop-like picture (bench/desktop_picture.h). Needs an X display:
//   testing/run-with x11 -- build/<dir>/bench/screenshot/screenshot_bench

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <webp/encode.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../desktop_picture.h"
#include "activity/screenshot/image.h"
#include "platform/desktop/linux/x11_displays.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using vl::activity::screenshot::encode_webp;
using vl::activity::screenshot::gaussian_blur;
using vl::activity::screenshot::kBlurSigma;
using vl::activity::screenshot::kWebpQuality;
using vl::platform::desktop::DisplayInfo;
using vl::platform::desktop::RgbaImage;
using vl::platform::desktop::X11DisplaySource;

// A full-screen window showing the picture for as long as the program runs.
class DesktopPicture {
 public:
  DesktopPicture() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    const int screen = DefaultScreen(dpy_);
    const int w = DisplayWidth(dpy_, screen), h = DisplayHeight(dpy_, screen);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    win_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, w, h, 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWOverrideRedirect, &attrs);
    XMapWindow(dpy_, win_);
    const auto picture =
        vl::bench::desktop_picture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    // The server's 24-bit visual takes 0x00RRGGBB words.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < px.size(); ++i) {
      const std::uint8_t* p = &picture.pixels[i * 4];
      px[i] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
    XImage* img = XCreateImage(dpy_, DefaultVisual(dpy_, screen), DefaultDepth(dpy_, screen),
                               ZPixmap, 0, reinterpret_cast<char*>(px.data()), w, h, 32, w * 4);
    GC gc = XCreateGC(dpy_, win_, 0, nullptr);
    XPutImage(dpy_, win_, gc, img, 0, 0, 0, 0, w, h);
    XFreeGC(dpy_, gc);
    img->data = nullptr;  // the vector owns the pixels
    XDestroyImage(img);
    XSync(dpy_, False);
  }
  ~DesktopPicture() {
    if (!dpy_) return;
    XDestroyWindow(dpy_, win_);
    XCloseDisplay(dpy_);
  }

 private:
  Display* dpy_;
  Window win_ = 0;
};

std::optional<DisplayInfo> first_display(X11DisplaySource& source, benchmark::State& state) {
  static DesktopPicture picture;
  auto displays = source.enumerate();
  if (!displays || displays->empty()) {
    state.SkipWithError("no X display");
    return std::nullopt;
  }
  return displays->front();
}

// The floor: libwebp's one-call encode at quality 80 of the captured pixels.
void BM_WebpEncodeAlone(benchmark::State& state) {
  X11DisplaySource source;
  auto display = first_display(source, state);
  if (!display) return;
  auto image = source.capture(*display);
  if (!image) return state.SkipWithError(image.error().c_str());
  for (auto _ : state) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGBA(image->pixels.data(), static_cast<int>(image->width),
                                            static_cast<int>(image->height),
                                            static_cast<int>(image->width) * 4, kWebpQuality, &out);
    benchmark::DoNotOptimize(size);
    WebPFree(out);
  }
  state.SetLabel(fmt::format("{}x{}", image->width, image->height));
}
BENCHMARK(BM_WebpEncodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figure (argument 1): what one display thread of a blurred capture does before it
// writes the file; argument 0 leaves the blur out.
void BM_CaptureBlurEncode(benchmark::State& state) {
  const bool blur = state.range(0) != 0;
  X11DisplaySource source;
  auto display = first_display(source, state);
  if (!display) return;
  RgbaImage image;
  for (auto _ : state) {
    if (auto done = source.capture(*display, image); !done)
      return state.SkipWithError(done.error().c_str());
    if (blur) {
      if (auto blurred = gaussian_blur(image, kBlurSigma); !blurred)
        return state.SkipWithError(blurred.error().c_str());
    }
    auto encoded = encode_webp(image, kWebpQuality);
    if (!encoded) return state.SkipWithError(encoded.error().c_str());
    benchmark::DoNotOptimize(encoded->data());
  }
}
BENCHMARK(BM_CaptureBlurEncode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blur on its own, to see where the time goes.
void BM_Blur(benchmark::State& state) {
  X11DisplaySource source;
  auto display = first_display(source, state);
  if (!display) return;
  auto captured = source.capture(*display);
  if (!captured) return state.SkipWithError(captured.error().c_str());
  RgbaImage image;
  for (auto _ : state) {
    state.PauseTiming();
    image = *captured;
    state.ResumeTiming();
    if (auto blurred = gaussian_blur(image, kBlurSigma); !blurred)
      return state.SkipWithError(blurred.error().c_str());
  }
}
BENCHMARK(BM_Blur)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::optional<double> time(const std::string& name) const {
    auto it = times_.find(name);
    if (it == times_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto floor = reporter.time("BM_WebpEncodeAlone/real_time");
  const auto figure = reporter.time("BM_CaptureBlurEncode/1/real_time");
  if (floor && figure && *floor > 0)
    fmt::print("capture + blur + encode / libwebp encode alone: {:.2f}x (goal <= 1.2x)\n",
               *figure / *floor);
  benchmark::Shutdown();
  return 0;
}
