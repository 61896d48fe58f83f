#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "rt/task.h"

namespace vl::upload {

// Runs a blocking step (a statement, a file walk) on the blocking pool and answers its value.
// Throws when the pool has shut down: the worker ends with the process.
template <typename F>
rt::Task<std::invoke_result_t<F&>> on_blocking_pool(F f) {
  static_assert(!std::is_void_v<std::invoke_result_t<F&>>, "the step must answer a value");
  auto handle = rt::spawn_blocking(std::move(f));
  auto joined = co_await handle.join();
  if (!joined) throw std::runtime_error(joined.error());
  co_return std::move(joined).value();
}

}  // namespace vl::upload
