#include "commands/api_cache.h"

namespace vl::commands {

namespace {


// Reads "userId" and answers `body(the id)`, run on the blocking pool.
rt::Task<Answer> for_user(Call& call, std::function<Answer(std::int64_t)> body) {
  auto user = call.arg<std::int64_t>("userId");
  if (!user) co_return Err{user.error()};
  auto job = [body = std::move(body), user = *user] { return body(user); };
  co_return co_await answer_blocking(std::move(job));
}

}  // namespace

rt::Task<Answer> save_cache(Call& call, storage::ApiCacheKind kind) {
  auto user = call.arg<std::int64_t>("userId");
  if (!user) co_return Err{user.error()};
  auto data = call.arg<std::string>("jsonData");
  if (!data) co_return Err{data.error()};
  auto job = [kind, user = *user, data = std::move(*data)] {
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
