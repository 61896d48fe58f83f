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

rt::Task<Answer> answer_blocking(std::function<Answer()> job) {
  auto handle = rt::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  if (!joined) co_return Err{joined.error()};
  co_return std::move(*joined);
}

// ---- The page's cache of server answers ----

namespace {

// A text of the cache as the JSON string it answers, or its error.
Answer text_answer(Result<std::string> text) {
  if (!text) return Err{text.error()};
  return json_text(*text);
}

// Reads "userId" and answers `body(the id)`, run on the blocking pool.
rt::Task<Answer> for_user(Call& call, std::function<Answer(std::int64_t)> body) {
  auto user = call.arg<std::int64_t>("userId");
  if (!user) co_return Err{user.error()};
  std::function<Answer()> job = [body = std::move(body), user = *user] { return body(user); };
  co_return co_await answer_blocking(std::move(job));
}

}  // namespace

rt::Task<Answer> save_cache(Call& call, storage::ApiCacheKind kind) {
  auto user = call.arg<std::int64_t>("userId");
  if (!user) co_return Err{user.error()};
  auto data = call.arg<std::string>("jsonData");
  if (!data) co_return Err{data.error()};
  std::function<Answer()> job = [kind, user = *user, data = std::move(*data)] {
    return text_answer(storage::save_api_cache(kind, user, data));
  };
  co_return co_await answer_blocking(std::move(job));
}

rt::Task<Answer> get_cache(Call& call, storage::ApiCacheKind kind) {
  return for_user(call, [kind](std::int64_t user) -> Answer {
    auto entry = storage::read_api_cache(kind, user);
    if (!entry) return Err{entry.error()};
    if (!entry->has_value()) return json_null();
    return json_text((*entry)->data);
  });
}

rt::Task<Answer> is_cache_valid(Call& call, storage::ApiCacheKind kind) {
  return for_user(call, [kind](std::int64_t user) -> Answer {
    auto entry = storage::read_api_cache(kind, user);
    if (!entry) return Err{entry.error()};
    return json_text(entry->has_value());
  });
}

rt::Task<Answer> clear_cache(Call& call, storage::ApiCacheKind kind) {
  return for_user(call, [kind](std::int64_t user) {
    return text_answer(storage::clear_api_cache(kind, user));
  });
}

}  // namespace vl::commands
