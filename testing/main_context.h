#pragma once

// Tests of code whose callbacks arrive on the default GLib main context (D-Bus answers and
// signals, unix signal sources) turn that context themselves.

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace vl::testing {

// Turns the default main context until `done` holds; false when the limit passed first.
inline bool turn_main_context_until(const std::function<bool()>& done,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vl::testing
