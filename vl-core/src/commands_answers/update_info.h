#pragma once

// The answer of check_for_updates.

#include <optional>
#include <string>

#include "json/record.h"

namespace vl::commands_answers {

struct UpdateInfo {
  bool available = false;
  std::string current_version;
  std::optional<std::string> latest_version;
  std::optional<std::string> release_notes;

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

constexpr auto json_fields(json::Tag<UpdateInfo>) {
  using R = UpdateInfo;
  using json::field;
  return json::record("UpdateInfo", field("available", &R::available),
                      field("current_version", &R::current_version),
                      field("latest_version", &R::latest_version),
                      field("release_notes", &R::release_notes));
}

std::string serialize_update_info(const UpdateInfo& info);

}  // namespace vl::commands_answers
