#include "commands/mod.h"

#include <exception>

namespace vl::commands {
namespace {

rt::Task<void> run_async(AsyncBody body, Call call, Reply reply) {
  std::optional<Answer> answer;
  try {
    answer.emplace(co_await body(call));
  } catch (const std::exception& e) {
    answer.emplace(Err{fmt::format("command {} failed: {}", call.command(), e.what())});
  }
  reply(std::move(*answer));
}

}  // namespace

Status<> Call::refuse_bytes(std::string_view key) const {
  if (!payload_.raw_bytes) return ok_unit;
  return Err{json::invalid_arg(
      command_, key,
      fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                  command_, key))};
}

bool Dispatcher::invoke_handler(Invocation& invocation) {
  const auto* entry = table_.find(invocation.command);
  if (!entry) return false;

  Reply reply = std::move(invocation.reply);
  Call call(std::move(invocation.command), std::move(invocation.payload), managed_, app_);
  if (const auto* sync = std::get_if<SyncBody>(entry)) {
    std::optional<Answer> answer;
    try {
      answer.emplace((*sync)(call));
    } catch (const std::exception& e) {
      answer.emplace(Err{fmt::format("command {} failed: {}", call.command(), e.what())});
    }
    reply(std::move(*answer));
  } else {
    rt::spawn(runtime_, run_async(std::get<AsyncBody>(*entry), std::move(call), std::move(reply)));
  }
  return true;
}

}  // namespace vl::commands
