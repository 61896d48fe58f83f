#include "sync/auth_token.h"

namespace vl::sync {

rt::Task<void> set_auth_token(std::optional<std::string>) { co_return; }

}  // namespace vl::sync
