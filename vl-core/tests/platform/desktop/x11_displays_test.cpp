#include "platform/desktop/linux/x11_displays.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <utility>

#include "platform/fake/clock.h"
#include "x11_test_display.h"

namespace vl::platform::desktop {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Shared-memory segments of `bytes` attached to this process.
int attached_segments(std::size_t bytes) {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/SYSV") == std::string::npos) continue;
    const auto dash = line.find('-');
    const auto from = std::stoull(line.substr(0, dash), nullptr, 16);
    const auto to = std::stoull(line.substr(dash + 1), nullptr, 16);
    if (to - from >= bytes && to - from < bytes + 4096) ++n;
  }
  return n;
}

Rgba pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The screen covered by four coloured quarters.
class X11DisplaySourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dpy_);
    window_ = std::make_unique<vl::testing::TestWindow>(dpy_.get(), 0, 0, 1920, 1080);
    window_->fill(0xFF0000, 0, 0, 960, 540);      // red, top left
    window_->fill(0x00FF00, 960, 0, 960, 540);    // green, top right
    window_->fill(0x0000FF, 0, 540, 960, 540);    // blue, bottom left
    window_->fill(0x102030, 960, 540, 960, 540);  // dark, bottom right
  }
  vl::testing::DisplayPtr dpy_ = vl::testing::open_test_display();
  std::unique_ptr<vl::testing::TestWindow> window_;
  X11DisplaySource source_;
};

TEST_F(X11DisplaySourceTest, CapturesTheWholeScreenAsOpaqueRgba) {
  auto displays = source_.enumerate();
  ASSERT_TRUE(displays.ok()) << displays.error();
  ASSERT_EQ(displays->size(), 1u);
  const DisplayInfo& d = displays->front();
  EXPECT_EQ(d.width, 1920u);
  EXPECT_EQ(d.height, 1080u);

  auto img = source_.capture(d);
  ASSERT_TRUE(img.ok()) << img.error();
  ASSERT_EQ(img->width, 1920u);
  ASSERT_EQ(img->height, 1080u);
  ASSERT_EQ(img->pixels.size(), 1920u * 1080u * 4u);
  EXPECT_EQ(pixel(*img, 10, 10), (Rgba{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(pixel(*img, 1910, 10), (Rgba{0, 0xFF, 0, 0xFF}));
  EXPECT_EQ(pixel(*img, 10, 1070), (Rgba{0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(pixel(*img, 1910, 1070), (Rgba{0x10, 0x20, 0x30, 0xFF}));
  EXPECT_EQ(pixel(*img, 959, 539), (Rgba{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(pixel(*img, 960, 540), (Rgba{0x10, 0x20, 0x30, 0xFF}));

  // A second capture into the same buffer sees what changed.
  window_->fill(0xFFFFFF, 0, 0, 4, 4);
  RgbaImage again = std::move(img).value();
  ASSERT_TRUE(source_.capture(d, again).ok());
  EXPECT_EQ(pixel(again, 1, 1), (Rgba{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(X11DisplaySourceTest, TwoMonitorsAreEnumeratedInOrderAndCapturedApart) {
  Display* dpy = dpy_.get();
  const Window root = DefaultRootWindow(dpy);
  int n = 0;
  XRRMonitorInfo* existing = XRRGetMonitors(dpy, root, True, &n);
  ASSERT_GE(n, 1);
  // The left monitor takes over the screen's output; the right one has none.
  RROutput output = existing[0].noutput > 0 ? existing[0].outputs[0] : 0;
  XRRFreeMonitors(existing);
  XRRMonitorInfo* mon = XRRAllocateMonitor(dpy, 1);
  mon->x = 0;
  mon->y = 0;
  mon->width = 960;
  mon->height = 1080;
  mon->mwidth = 250;
  mon->mheight = 280;
  mon->primary = True;
  mon->name = XInternAtom(dpy, "LEFT", False);
  mon->noutput = output ? 1 : 0;
  mon->outputs[0] = output;
  XRRSetMonitor(dpy, root, mon);
  mon->name = XInternAtom(dpy, "RIGHT", False);
  mon->x = 960;
  mon->height = 540;  // a different size from the left one
  mon->primary = False;
  mon->noutput = 0;
  XRRSetMonitor(dpy, root, mon);
  XSync(dpy, False);

  auto displays = source_.enumerate();
  XRRDeleteMonitor(dpy, root, XInternAtom(dpy, "LEFT", False));
  XRRDeleteMonitor(dpy, root, XInternAtom(dpy, "RIGHT", False));
  XSync(dpy, False);
  XRRFreeMonitors(mon);

  ASSERT_TRUE(displays.ok()) << displays.error();
  ASSERT_GE(displays->size(), 2u);
  const DisplayInfo& left = (*displays)[0];
  const DisplayInfo& right = (*displays)[1];
  EXPECT_EQ(left.name, "LEFT");
  EXPECT_EQ(right.name, "RIGHT");
  EXPECT_EQ(left.id, 0u);
  EXPECT_EQ(right.id, 1u);
  EXPECT_TRUE(left.primary);

  // Captured in turn, each at its own size.
  for (int round = 0; round < 2; ++round) {
    auto l = source_.capture(left);
    auto r = source_.capture(right);
    ASSERT_TRUE(l.ok() && r.ok());
    EXPECT_EQ(l->width, 960u);
    EXPECT_EQ(l->height, 1080u);
    EXPECT_EQ(r->width, 960u);
    EXPECT_EQ(r->height, 540u);
    EXPECT_EQ(pixel(*l, 10, 10), (Rgba{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(pixel(*l, 10, 1070), (Rgba{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(pixel(*r, 10, 10), (Rgba{0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(pixel(*r, 950, 530), (Rgba{0, 0xFF, 0, 0xFF}));
  }
}

// A recording's frames share one shared-memory segment; a screenshot once in a while keeps
// none (at 1920x1080 one is 8 MB, in this process and in the X server).
TEST_F(X11DisplaySourceTest, OnlyAStreamOfCapturesKeepsSharedMemory) {
  platform::FakeClock clock;
  auto displays = source_.enumerate();
  ASSERT_TRUE(displays.ok()) << displays.error();
  const DisplayInfo d = displays->front();
  const std::size_t bytes = 1920u * 1080u * 4u;
  RgbaImage img;

  ASSERT_TRUE(source_.capture(d, img).ok());
  EXPECT_EQ(attached_segments(bytes), 0) << "a lone capture kept a segment";
  // Each frame sees what changed.
  const std::pair<unsigned long, Rgba> frames[] = {{0x00FF00, Rgba{0, 0xFF, 0, 0xFF}},
                                                   {0x0000FF, Rgba{0, 0, 0xFF, 0xFF}},
                                                   {0xFFFFFF, Rgba{0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const auto& [colour, seen] : frames) {
    clock.advance(std::chrono::milliseconds(33));
    window_->fill(colour, 0, 0, 4, 4);
    ASSERT_TRUE(source_.capture(d, img).ok());
    EXPECT_EQ(pixel(img, 1, 1), seen);
    EXPECT_EQ(attached_segments(bytes), 1);
  }

  // The recording stopped; the next screenshot comes minutes later.
  clock.advance(std::chrono::minutes(5));
  ASSERT_TRUE(source_.capture(d, img).ok());
  EXPECT_EQ(attached_segments(bytes), 0);
  EXPECT_EQ(pixel(img, 1910, 1070), (Rgba{0x10, 0x20, 0x30, 0xFF}));
}

TEST_F(X11DisplaySourceTest, ADisplayOffTheScreenFailsToCapture) {
  DisplayInfo beside;
  beside.id = 7;
  beside.x = 1920;
  beside.width = 800;
  beside.height = 600;
  auto img = source_.capture(beside);
  ASSERT_FALSE(img.ok());
  EXPECT_NE(img.error().find("display 7"), std::string::npos);
}

}  // namespace
}  // namespace vl::platform::desktop
