#pragma once

// The current project or task as the page chose it, held in memory only.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"

namespace vl::state {

struct Selection {
  std::uint64_t id = 0;
  std::string name;

  friend bool operator==(const Selection&, const Selection&) = default;
};

constexpr auto json_fields(json::Tag<Selection>) {
  return json::record("Selection", json::field("id", &Selection::id),
                      json::field("name", &Selection::name));
}

// The answer of get_project and get_task: the object, or null when nothing is chosen.
std::string serialize_selection(const std::optional<Selection>& selection);

}  // namespace vl::state
