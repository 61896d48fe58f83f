#include "state/selection.h"

namespace vl::state {

SelectionState new_selection_state() {
  return std::make_shared<Guarded<std::optional<Selection>>>();
}

std::string serialize_selection(const std::optional<Selection>& selection) {
  return json::write_json(selection);
}

}  // namespace vl::state
