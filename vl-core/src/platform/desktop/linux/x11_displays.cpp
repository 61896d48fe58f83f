#include "platform/desktop/linux/x11_displays.h"

#include <fmt/format.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/desktop/linux/x11_connection.h"

namespace vl::platform::desktop {

namespace {

// A shared-memory image of one size, attached to the server.
class ShmImage {
 public:
  static std::unique_ptr<ShmImage> create(::Display* dpy, unsigned width, unsigned height) {
    auto img = std::unique_ptr<ShmImage>(new ShmImage(dpy));
    const int screen = DefaultScreen(dpy);
    img->image_ = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen),
                                  ZPixmap, nullptr, &img->info_, width, height);
    if (!img->image_) return nullptr;
    img->info_.shmid = shmget(
        IPC_PRIVATE, static_cast<std::size_t>(img->image_->bytes_per_line) * img->image_->height,
        IPC_CREAT | 0600);
    if (img->info_.shmid < 0) return nullptr;
    img->info_.shmaddr = img->image_->data =
        static_cast<char*>(shmat(img->info_.shmid, nullptr, 0));
    if (img->info_.shmaddr == reinterpret_cast<char*>(-1)) {
      img->info_.shmaddr = img->image_->data = nullptr;
      shmctl(img->info_.shmid, IPC_RMID, nullptr);
      return nullptr;
    }
    img->info_.readOnly = False;
    {
      X11ErrorTrap trap(dpy);
      XShmAttach(dpy, &img->info_);
      img->attached_ = trap.sync() == 0;
    }
    // Marked for removal now: it goes away with the last detach, even after a crash.
    shmctl(img->info_.shmid, IPC_RMID, nullptr);
    if (!img->attached_) return nullptr;
    return img;
  }

  ~ShmImage() {
    if (attached_) {
      XShmDetach(dpy_, &info_);
      XSync(dpy_, False);
    }
    if (info_.shmaddr) shmdt(info_.shmaddr);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
  }

  // The connection broke: release the memory without talking to the server.
  void abandon() { attached_ = false; }

  XImage* image() const { return image_; }

 private:
  explicit ShmImage(::Display* dpy) : dpy_(dpy) { info_.shmid = -1; }
  ::Display* dpy_;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

int mask_shift(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }

// Server pixels to RGBA, opaque.
void to_rgba(const XImage& img, RgbaImage& out) {
  const auto w = static_cast<std::uint32_t>(img.width), h = static_cast<std::uint32_t>(img.height);
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* dst = out.pixels.data();
  const bool bgrx = img.bits_per_pixel == 32 && img.byte_order == LSBFirst &&
                    img.red_mask == 0xFF0000 && img.green_mask == 0xFF00 && img.blue_mask == 0xFF;
  if (bgrx) {
    for (std::uint32_t y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(img.data + y * img.bytes_per_line);
      auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y) * w * 4);
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t p = src[x];
        // Little-endian RGBA word: R in the low byte, A in the high one.
        row[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
      }
    }
    return;
  }
  const int rs = mask_shift(img.red_mask), gs = mask_shift(img.green_mask),
            bs = mask_shift(img.blue_mask);
  const unsigned long rm = img.red_mask >> rs, gm = img.green_mask >> gs, bm = img.blue_mask >> bs;
  auto scale = [](unsigned long v, unsigned long max) {
    return static_cast<std::uint8_t>(max ? v * 255 / max : 0);
  };
  XImage& src = const_cast<XImage&>(img);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(&src, static_cast<int>(x), static_cast<int>(y));
      std::uint8_t* o = dst + (static_cast<std::size_t>(y) * w + x) * 4;
      o[0] = scale((p >> rs) & rm, rm);
      o[1] = scale((p >> gs) & gm, gm);
      o[2] = scale((p >> bs) & bm, bm);
      o[3] = 0xFF;
    }
  }
}

}  // namespace

struct X11DisplaySource::Impl {
  std::mutex mu;
  LazyX11Connection conn;
  std::uint64_t shm_for = 0;  // the connection generation the shared-memory state belongs to
  bool shm_usable = false;

  // A part of the screen captured lately. Captures of it that follow each other closely (a
  // recording's frames) share a shared-memory image; a lone capture (a screenshot) has an
  // image of its own, released after it, so no segment stays behind.
  struct Region {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    std::chrono::steady_clock::time_point last{};
    std::unique_ptr<ShmImage> shm;
  };
  static constexpr std::chrono::seconds kStream{2};
  std::vector<Region> regions;

  // The image for a capture of the region now, when the one before came close enough to
  // make a stream; forgets regions not captured for a while, and their images.
  ShmImage* shm_image(::Display* dpy, int x, int y, unsigned w, unsigned h) {
    const auto now = clock().monotonic();
    std::erase_if(regions, [&](const Region& r) { return now - r.last >= kStream; });
    auto it = std::find_if(regions.begin(), regions.end(), [&](const Region& r) {
      return r.x == x && r.y == y && r.w == w && r.h == h;
    });
    if (it == regions.end()) {
      constexpr std::size_t kMaxRegions = 8;
      if (regions.size() == kMaxRegions) regions.erase(regions.begin());
      regions.push_back(Region{x, y, w, h, now, nullptr});
      return nullptr;
    }
    it->last = now;
    if (!it->shm) it->shm = new_image(dpy, w, h);
    return it->shm.get();
  }

  // A new shared-memory image, none when the server cannot share memory with this process.
  std::unique_ptr<ShmImage> new_image(::Display* dpy, unsigned w, unsigned h) {
    if (!shm_usable) return nullptr;
    auto image = ShmImage::create(dpy, w, h);
    if (!image) shm_usable = false;  // e.g. a server on another machine
    return image;
  }

  // A broken connection cannot be told: the images only release their memory.
  void drop_images(bool connection_broken) {
    if (connection_broken)
      for (auto& r : regions)
        if (r.shm) r.shm->abandon();
    regions.clear();
  }

  ::Display* display(std::string& error) {
    if (conn.broken()) drop_images(true);
    auto c = conn.get();
    if (!c) {
      error = c.error();
      return nullptr;
    }
    ::Display* dpy = (*c)->get();
    if (shm_for != conn.generation()) {
      drop_images(false);
      shm_usable = XShmQueryExtension(dpy);
      shm_for = conn.generation();
    }
    return dpy;
  }
};

X11DisplaySource::X11DisplaySource() : impl_(std::make_unique<Impl>()) {}

X11DisplaySource::~X11DisplaySource() {
  std::lock_guard lock(impl_->mu);
  impl_->drop_images(impl_->conn.broken());
}

Result<std::vector<DisplayInfo>> X11DisplaySource::enumerate() {
  std::lock_guard lock(impl_->mu);
  std::string error;
  ::Display* dpy = impl_->display(error);
  if (!dpy) return Err{error};
  const ::Window root = DefaultRootWindow(dpy);
  std::vector<DisplayInfo> displays;
  int event = 0, err = 0, major = 0, minor = 0;
  if (XRRQueryExtension(dpy, &event, &err) && XRRQueryVersion(dpy, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      if (m.width <= 0 || m.height <= 0) continue;
      DisplayInfo d;
      d.id = static_cast<std::uint32_t>(displays.size());
      if (char* name = XGetAtomName(dpy, m.name)) {
        d.name = name;
        XFree(name);
      }
      d.x = m.x;
      d.y = m.y;
      d.width = static_cast<std::uint32_t>(m.width);
      d.height = static_cast<std::uint32_t>(m.height);
      d.primary = m.primary;
      displays.push_back(std::move(d));
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  if (displays.empty()) {
    const int screen = DefaultScreen(dpy);
    DisplayInfo d;
    d.name = "screen";
    d.width = static_cast<std::uint32_t>(DisplayWidth(dpy, screen));
    d.height = static_cast<std::uint32_t>(DisplayHeight(dpy, screen));
    d.primary = true;
    displays.push_back(std::move(d));
  }
  return displays;
}

Result<Unit> X11DisplaySource::capture(const DisplayInfo& display, RgbaImage& out) {
  std::lock_guard lock(impl_->mu);
  std::string error;
  ::Display* dpy = impl_->display(error);
  if (!dpy) return Err{error};
  const int screen = DefaultScreen(dpy);
  const int sw = DisplayWidth(dpy, screen), sh = DisplayHeight(dpy, screen);
  // The part of the display that lies on the screen; a display beside it has none.
  const int x0 = std::max(0, display.x), y0 = std::max(0, display.y);
  const int x1 = std::min<std::int64_t>(sw, std::int64_t{display.x} + display.width);
  const int y1 = std::min<std::int64_t>(sh, std::int64_t{display.y} + display.height);
  if (x1 <= x0 || y1 <= y0)
    return Err{fmt::format("display {} lies outside the screen", display.id)};
  const auto w = static_cast<unsigned>(x1 - x0), h = static_cast<unsigned>(y1 - y0);
  const ::Window root = DefaultRootWindow(dpy);

  // Through shared memory the server writes the pixels once, where a read through the
  // connection passes them through two more buffers of the same size: about half of this
  // process's time even with the segment made for the one capture.
  ShmImage* shm = impl_->shm_image(dpy, x0, y0, w, h);
  std::unique_ptr<ShmImage> lone;
  if (!shm) {
    lone = impl_->new_image(dpy, w, h);
    shm = lone.get();
  }
  if (shm) {
    X11ErrorTrap trap(dpy);
    const bool got = XShmGetImage(dpy, root, shm->image(), x0, y0, AllPlanes);
    const int code = trap.sync();
    if (lone && impl_->conn.broken()) lone->abandon();
    if (got && code == 0) {
      to_rgba(*shm->image(), out);
      return ok_unit;
    }
    if (code != 0) return Err{x11_error_text(dpy, code)};
  }
  XImage* img = nullptr;
  int code = 0;
  {
    X11ErrorTrap trap(dpy);
    img = XGetImage(dpy, root, x0, y0, w, h, AllPlanes, ZPixmap);
    code = trap.sync();
  }
  if (!img) return Err{code ? x11_error_text(dpy, code) : std::string("cannot read the screen")};
  to_rgba(*img, out);
  XDestroyImage(img);
  return ok_unit;
}

}  // namespace vl::platform::desktop
