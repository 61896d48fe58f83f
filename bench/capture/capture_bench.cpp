// Capture of one display as RGBA, against the X server's own copy of the same pixels.
//
// Needs an X display: `make bench` runs it under a fresh Xvfb (1920x1080x24), as does
//   testing/run-with x11 -- build/<dir>/bench/capture/capture_bench
// Without DISPLAY every benchmark reports an error and is skipped.

#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <optional>

#include "platform/desktop/linux/x11_displays.h"
#include "platform/fake/clock.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
// clang-format on

namespace {

using vl::platform::desktop::DisplayInfo;
using vl::platform::desktop::RgbaImage;
using vl::platform::desktop::X11DisplaySource;

// The first display, or none with the benchmark marked skipped.
std::optional<DisplayInfo> first_display(X11DisplaySource& source, benchmark::State& state) {
  auto displays = source.enumerate();
  if (!displays || displays->empty()) {
    state.SkipWithError("no X display");
    return std::nullopt;
  }
  return displays->front();
}

// The figure: enumeration once, then capture into a reused buffer, converted to RGBA.
void BM_CaptureDisplay(benchmark::State& state) {
  X11DisplaySource source;
  auto first = first_display(source, state);
  if (!first) return;
  const DisplayInfo display = *first;
  RgbaImage image;
  for (auto _ : state) {
    auto done = source.capture(display, image);
    if (!done) {
      state.SkipWithError(done.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetLabel(std::to_string(display.width) + "x" + std::to_string(display.height));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.pixels.size()));
}
BENCHMARK(BM_CaptureDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each capture into a new buffer, as a caller that keeps no image pays. With the argument 1
// the captures lie a minute apart, so none shares a recording's image: a screenshot, whose
// CPU time is what it costs this process.
void BM_CaptureDisplayFreshBuffer(benchmark::State& state) {
  vl::platform::FakeClock clock;
  const bool lone = state.range(0) != 0;
  X11DisplaySource source;
  auto first = first_display(source, state);
  if (!first) return;
  const DisplayInfo display = *first;
  for (auto _ : state) {
    if (lone) clock.advance(std::chrono::minutes(1));
    auto image = source.capture(display);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(image->pixels.data());
  }
}
BENCHMARK(BM_CaptureDisplayFreshBuffer)
    ->ArgName("lone")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: the server copying the root window into shared memory, nothing else.
void BM_ServerShmCopy(benchmark::State& state) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || !XShmQueryExtension(dpy)) {
    if (dpy) XCloseDisplay(dpy);
    state.SkipWithError("no X display with shared memory");
    return;
  }
  const int screen = DefaultScreen(dpy);
  const int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
  XShmSegmentInfo info{};
  XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap,
                                nullptr, &info, w, h);
  info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * h, IPC_CREAT | 0600);
  info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  XShmAttach(dpy, &info);
  XSync(dpy, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  for (auto _ : state) {
    XShmGetImage(dpy, DefaultRootWindow(dpy), img, 0, 0, AllPlanes);
    benchmark::DoNotOptimize(img->data);
  }
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
  XShmDetach(dpy, &info);
  XSync(dpy, False);
  shmdt(info.shmaddr);
  img->data = nullptr;
  XDestroyImage(img);
  XCloseDisplay(dpy);
}
BENCHMARK(BM_ServerShmCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
