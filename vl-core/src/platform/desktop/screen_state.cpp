#include "platform/desktop/screen_state.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/console.h"
#include "platform/desktop/linux/x11_screen_state.h"

namespace vl::platform::desktop {

namespace {
std::atomic<ScreenStateSource*> installed_screen_state{nullptr};
// Cells of the display-state watcher.
std::atomic<bool> DISPLAY_OFF{false};
std::atomic<bool> DISPLAY_WATCHER_STARTED{false};
}  // namespace

ScreenStateSource& screen_state_source() {
  if (ScreenStateSource* s = installed_screen_state.load(std::memory_order_acquire)) return *s;
  static X11ScreenStateSource x11;
  return x11;
}

void install_screen_state_source(ScreenStateSource* source) {
  installed_screen_state.store(source, std::memory_order_release);
}

bool display_off() { return DISPLAY_OFF.load(); }

void note_display_power(DisplayPower power) {
  const bool off = power == DisplayPower::Off;
  if (DISPLAY_OFF.exchange(off) == off) return;
  if (off) {
    console::out("🖥️ NATIVE: Display off (lid closed / monitor asleep) — pausing tracking");
  } else {
    console::out("🖥️ NATIVE: Display on — resuming tracking");
  }
}

bool is_screen_locked() {
  auto& source = screen_state_source();
  if (source.screen_saver_active().value_or(false)) return true;
  if (source.session_locked().value_or(false)) return true;
  return display_off();
}

struct DisplayStateWatcher::Impl {
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  std::thread thread;
};

DisplayStateWatcher::DisplayStateWatcher(ScreenStateSource& source,
                                         std::chrono::milliseconds period)
    : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get(), &source, period] {
    std::unique_lock lock(impl->mu);
    while (!impl->stopping) {
      lock.unlock();
      note_display_power(source.display_power().value_or(DisplayPower::On));
      lock.lock();
      impl->cv.wait_for(lock, period, [impl] { return impl->stopping; });
    }
  });
}

DisplayStateWatcher::~DisplayStateWatcher() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->thread.join();
}

void start_display_state_watcher(std::chrono::milliseconds period) {
  if (DISPLAY_WATCHER_STARTED.exchange(true)) return;
  ScreenStateSource& source = screen_state_source();
  if (!source.display_power()) {
    console::err(
        "⚠️ NATIVE: display-state watcher window failed — lid/display pause disabled");
    DISPLAY_WATCHER_STARTED.store(false);
    return;
  }
  // Runs for the rest of the process; made after the source, so it ends before it.
  static std::unique_ptr<DisplayStateWatcher> watcher;
  watcher = std::make_unique<DisplayStateWatcher>(source, period);
  console::out("✅ NATIVE: Display-state watcher started (lid/monitor power)");
}

bool display_watcher_started() { return DISPLAY_WATCHER_STARTED.load(); }

}  // namespace vl::platform::desktop
