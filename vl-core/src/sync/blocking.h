#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "rt/task.h"

namespace vl::sync {

// Runs blocking work (the database, the credential store, HTTP) on the blocking pool and
// awaits its value without holding a worker. The work never throws; the pool going away at
// exit ends the awaiting task with an exception.
template <typename F>
rt::Task<std::invoke_result_t<F&>> run_blocking(F work) {
  auto handle = rt::spawn_blocking(std::move(work));
  auto joined = co_await handle.join();
  if (!joined) throw std::runtime_error(joined.error());
  if constexpr (!std::is_void_v<std::invoke_result_t<F&>>) co_return std::move(joined).value();
}

// The runtime of the calling task, or the shell's when the caller runs on none.
inline rt::Runtime& calling_runtime() {
  rt::Runtime* current = rt::current();
  return current ? *current : rt::shell();
}

}  // namespace vl::sync
