// One recorded frame of a 1920x1080 display on one core: scale to 1280x720 (Lanczos 3),
// convert to I420, encode with OpenH264; each step and the whole. Prints the per-frame
// figures at the end (goal: at most 16 ms in total).
//
// The frames are synthetic (panels of colour, lines of text-like marks and a block that
// moves every frame), so no display is needed. The process is pinned to one processor
// and the image library to one thread.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sched.h>
#include <vips/vips.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../desktop_picture.h"
#include "activity/screen_recording/encoder.h"
#include "activity/screen_recording/frame.h"
#include "activity/screenshot/image.h"

namespace {

using vl::activity::screen_recording::FramePipeline;
using vl::activity::screen_recording::H264Encoder;
using vl::activity::screen_recording::I420Frame;
using vl::activity::screen_recording::kFrameHeight;
using vl::activity::screen_recording::kFrameWidth;
using vl::platform::desktop::RgbaImage;

// A 64 x 64 block that moves 8 pixels right each frame, so no two frames are the same.
void move_block(RgbaImage& img, int frame) {
  const std::uint32_t x0 = static_cast<std::uint32_t>(frame * 8) % (img.width - 64);
  for (std::uint32_t y = 500; y < 564; ++y)
    for (std::uint32_t x = x0; x < x0 + 64; ++x) {
      auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(frame * 37);
      p[1] = 200;
      p[2] = static_cast<std::uint8_t>(255 - frame * 11);
    }
}

void BM_Scale(benchmark::State& state) {
  RgbaImage img = vl::bench::desktop_picture(1920, 1080);
  FramePipeline pipeline;
  int frame = 0;
  for (auto _ : state) {
    move_block(img, frame++);
    if (auto done = pipeline.scale(img, false); !done)
      return state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_Scale)->Unit(benchmark::kMillisecond)->UseRealTime();

// The image library's Lanczos 3 on the same frames, for comparison with our kernel.
void BM_ScaleWithLibvips(benchmark::State& state) {
  RgbaImage img = vl::bench::desktop_picture(1920, 1080);
  std::vector<std::uint8_t> rgb;
  int frame = 0;
  for (auto _ : state) {
    move_block(img, frame++);
    if (auto done = vl::activity::screenshot::resize_to_rgb(img, kFrameWidth, kFrameHeight,
                                                            std::nullopt, rgb);
        !done)
      return state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_ScaleWithLibvips)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convert(benchmark::State& state) {
  RgbaImage img = vl::bench::desktop_picture(1920, 1080);
  FramePipeline pipeline;
  if (auto done = pipeline.scale(img, false); !done)
    return state.SkipWithError(done.error().c_str());
  I420Frame out;
  for (auto _ : state) {
    pipeline.to_i420(out);
    benchmark::DoNotOptimize(out.y.data());
  }
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Encode(benchmark::State& state) {
  RgbaImage img = vl::bench::desktop_picture(1920, 1080);
  // Frames prepared beforehand, so only the encoder is timed.
  std::vector<I420Frame> frames(30);
  FramePipeline pipeline;
  for (int i = 0; i < 30; ++i) {
    move_block(img, i);
    if (auto done = pipeline.convert(img, false, frames[i]); !done)
      return state.SkipWithError(done.error().c_str());
  }
  auto encoder = H264Encoder::create(kFrameWidth, kFrameHeight);
  if (!encoder) return state.SkipWithError(encoder.error().c_str());
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  for (auto _ : state) {
    bytes.clear();
    if (auto done = encoder->encode(frames[i++ % frames.size()], bytes); !done)
      return state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole frame as the recorder does it.
void BM_Total(benchmark::State& state) {
  RgbaImage img = vl::bench::desktop_picture(1920, 1080);
  FramePipeline pipeline;
  I420Frame out;
  auto encoder = H264Encoder::create(kFrameWidth, kFrameHeight);
  if (!encoder) return state.SkipWithError(encoder.error().c_str());
  std::vector<std::uint8_t> bytes;
  int frame = 0;
  for (auto _ : state) {
    move_block(img, frame++);
    bytes.clear();
    vl::Status<> done = pipeline.convert(img, false, out);
    if (done) done = encoder->encode(out, bytes);
    if (!done) return state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(BM_Total)->Unit(benchmark::kMillisecond)->UseRealTime();

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred) ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::string figure(const std::string& name) const {
    auto it = ms_.find(name + "/real_time");
    return it == ms_.end() ? "-" : fmt::format("{:.2f} ms", it->second);
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  // One core: the processor this process starts on, and one thread for the image library.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  if (VIPS_INIT("recording_bench") == 0) vips_concurrency_set(1);
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fmt::print(
      "per frame, one core: scale {}, convert {}, encode {}, total {} (goal <= 16 ms); "
      "libvips scale {}\n",
      reporter.figure("BM_Scale"), reporter.figure("BM_Convert"), reporter.figure("BM_Encode"),
      reporter.figure("BM_Total"), reporter.figure("BM_ScaleWithLibvips"));
  benchmark::Shutdown();
  return 0;
}
