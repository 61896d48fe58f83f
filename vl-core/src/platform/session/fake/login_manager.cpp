#include "platform/session/fake/login_manager.h"

#include <utility>

namespace vl::platform {

FakeLoginManager::FakeLoginManager(Handlers handlers) : handlers_(std::move(handlers)) {}

LoginManagerWatch::Release FakeLoginManager::release() {
  return [state = state_, once = std::make_shared<std::atomic<bool>>(false)] {
    if (once->exchange(true)) return;
    state->held = false;
    ++state->releases;
  };
}

void FakeLoginManager::shutdown() {
  if (handlers_.on_shutdown) {
    handlers_.on_shutdown(release());
  } else {
    release()();
  }
}

void FakeLoginManager::sleep() {
  if (handlers_.on_sleep) {
    handlers_.on_sleep(release());
  } else {
    release()();
  }
}

}  // namespace vl::platform
