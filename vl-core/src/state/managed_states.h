#pragma once

// The in-memory values the shell injects into commands: the tracking settings, the current
// project and the current task. Each is its own type, so the shell's one-value-per-type
// registry keeps all three.

#include <optional>

#include "state/cell.h"
#include "state/selection.h"
#include "state/tracking_settings.h"

namespace vl::state {

struct SettingsState : Guarded<TrackingSettings> {
  SettingsState() : Guarded<TrackingSettings>(default_tracking_settings()) {}
};

struct ProjectState : Guarded<std::optional<Selection>> {};

struct TaskState : Guarded<std::optional<Selection>> {};

}  // namespace vl::state
