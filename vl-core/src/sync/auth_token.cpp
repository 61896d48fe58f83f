#include "sync/auth_token.h"

#include <utility>

#include "sync/service.h"

namespace vl::sync {

rt::Task<void> set_auth_token(std::optional<std::string> token) {
  auto slot = co_await SYNC_SERVICE->read();
  if (!*slot) co_return;
  auto cached = co_await (*slot)->auth_token->write();
  *cached = std::move(token);
}

}  // namespace vl::sync
