#include "rt/task.h"

#include <asio/error.hpp>
#include <asio/this_coro.hpp>
#include <stdexcept>
#include <system_error>

#include "platform/console.h"

namespace vl::rt::detail {

std::string failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("task failed: ") + e.what();
  } catch (...) {
    return "task failed: unknown exception";
  }
}

void report_detached_failure(const std::string& text) { console::errf("❌ {}", text); }

Task<void> throw_if_cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none)
    throw std::system_error(asio::error::operation_aborted);
}

}  // namespace vl::rt::detail
