#include "activity/window/input_hooks.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/console.h"
#include "platform/local_time.h"

namespace vl::activity::window {

namespace desktop = platform::desktop;
using desktop::InputEvent;

namespace {

// The counters the hooks count into; empty while no hooks are installed.
std::atomic<InputCountersPtr> HOOK_COUNTERS;
std::atomic<bool> HOOKS_INSTALLED{false};
// Set from the start of a hook thread until it ends, so a second start while the first
// is still installing does not start a second listener on the same source.
std::atomic<bool> hook_thread_running{false};

void run_hook_thread(InputCountersPtr counters) {
  HOOK_COUNTERS.store(std::move(counters));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto& source = desktop::input_source();
  auto installed = source.install(&count_input_event);
  if (!installed) {
    console::err(installed.error());
    console::err("❌ Failed to install hooks");
    HOOK_COUNTERS.store(nullptr);
    hook_thread_running.store(false);
    return;
  }
  HOOKS_INSTALLED.store(true);
  console::out("✅ X11 hooks installed successfully");
  source.run();
  source.uninstall();
  HOOK_COUNTERS.store(nullptr);
  HOOKS_INSTALLED.store(false);
  console::out("✅ X11 hooks removed");
  hook_thread_running.store(false);
}

}  // namespace

bool SharedInputCounters::try_count(Field field, std::uint64_t now) {
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock) return false;
  switch (field) {
    case Field::Clicks:
      ++counts_.clicks;
      break;
    case Field::Moves:
      ++counts_.moves;
      break;
    case Field::Keystrokes:
      ++counts_.keystrokes;
      break;
  }
  counts_.last_input = now;
  return true;
}

InputCounters SharedInputCounters::take() {
  std::lock_guard lock(mu_);
  InputCounters taken = counts_;
  counts_.clicks = counts_.moves = counts_.keystrokes = 0;
  return taken;
}

void SharedInputCounters::reset() {
  std::lock_guard lock(mu_);
  counts_ = {};
}

InputCounters SharedInputCounters::snapshot() const {
  std::lock_guard lock(mu_);
  return counts_;
}

void count_input_event(InputEvent event) {
  SharedInputCounters::Field field;
  switch (event) {
    case InputEvent::KeyDown:
      field = SharedInputCounters::Field::Keystrokes;
      break;
    case InputEvent::LeftButtonDown:
    case InputEvent::RightButtonDown:
      field = SharedInputCounters::Field::Clicks;
      break;
    case InputEvent::Move:
      field = SharedInputCounters::Field::Moves;
      break;
    default:
      return;  // Alt combinations, releases, other buttons and the wheel pass uncounted
  }
  InputCountersPtr counters = HOOK_COUNTERS.load();
  if (!counters) return;
  counters->try_count(field, platform::unix_seconds());
}

bool start_input_hooks(InputCountersPtr counters) {
  if (HOOKS_INSTALLED.load()) {
    console::out("⚠️ Hooks already installed");
    return true;
  }
  if (hook_thread_running.exchange(true)) return true;  // installing right now
  try {
    std::thread(run_hook_thread, std::move(counters)).detach();
  } catch (const std::system_error& e) {
    hook_thread_running.store(false);
    console::errf("❌ Failed to start the hook thread: {}", e.what());
    return false;
  }
  return true;
}

bool wait_for_hooks_ready(std::uint64_t timeout_ms) {
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(timeout_ms);
  while (true) {
    if (HOOKS_INSTALLED.load()) return true;
    if (std::chrono::steady_clock::now() - start > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool hooks_installed() { return HOOKS_INSTALLED.load(); }

bool stop_input_hooks(std::uint64_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (hook_thread_running.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    desktop::input_source().stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vl::activity::window
