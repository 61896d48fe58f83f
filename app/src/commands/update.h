#pragma once

// The page's update commands over the self-updater.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/mod.h"
#include "json/record.h"
#include "updater/updater.h"

namespace vl::commands {

// The payload of `update-download-progress`.
struct UpdateProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  double percentage = 0;
  friend bool operator==(const UpdateProgress&, const UpdateProgress&) = default;
};

constexpr auto json_fields(json::Tag<UpdateProgress>) {
  using R = UpdateProgress;
  using json::field;
  return json::record("UpdateProgress", field("downloaded", &R::downloaded),
                      field("total", &R::total), field("percentage", &R::percentage));
}

// The progress after `downloaded` bytes of an announced `total` (none: not announced).
UpdateProgress update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total);

// How check_for_updates answers a failed check: an error text for the page, or the text of
// the "up to date" answer's notes.
struct CheckFailure {
  bool is_error = false;
  std::string text;
};
CheckFailure classify_check_error(std::string_view error);

// check_for_updates: UpdateInfo, or an error text.
rt::Task<Answer> check_for_updates(Call& call, updater::UpdaterSettings settings);
// download_and_install_update: a text, or an error text. A verified package is installed
// after the graceful shutdown, and the program then ends; after an installed one, main's last
// step starts the new program (updater/restart.h).
rt::Task<Answer> download_and_install_update(Call& call, updater::UpdaterSettings settings);

}  // namespace vl::commands
