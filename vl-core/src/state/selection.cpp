#include "state/selection.h"

namespace vl::state {

std::string serialize_selection(const std::optional<Selection>& selection) {
  return json::write_json(selection);
}

}  // namespace vl::state
