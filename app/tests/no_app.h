#pragma once

#include "fake_app_handle.h"

namespace vl::commands {

// An application for commands that need no window: its events and window calls are only
// recorded.
using NoApp = FakeAppHandle;

}  // namespace vl::commands
