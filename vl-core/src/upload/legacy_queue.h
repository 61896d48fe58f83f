#pragma once

// The items of the legacy queue file upload_queue.json, migrated once into the upload table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/record.h"

namespace vl::upload {

struct OldMeta {
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> app_name;
  std::optional<std::string> window_title;
  std::optional<std::string> structured_filename;
  std::optional<std::string> user_id;

  friend bool operator==(const OldMeta&, const OldMeta&) = default;
};

constexpr auto json_fields(json::Tag<OldMeta>) {
  using R = OldMeta;
  using json::field;
  return json::record("OldMeta", field("description", &R::description), field("tags", &R::tags),
                      field("app_name", &R::app_name), field("window_title", &R::window_title),
                      field("structured_filename", &R::structured_filename),
                      field("user_id", &R::user_id));
}

struct OldItem {
  std::string file_path;
  std::string file_type;
  std::optional<OldMeta> metadata;

  friend bool operator==(const OldItem&, const OldItem&) = default;
};

constexpr auto json_fields(json::Tag<OldItem>) {
  using R = OldItem;
  using json::field;
  return json::record("OldItem", field("file_path", &R::file_path),
                      field("file_type", &R::file_type).fallback(""),
                      field("metadata", &R::metadata));
}

// The items of the file's text, in file order; one bad item fails the whole list.
Result<std::vector<OldItem>, json::JsonError> parse_legacy_queue(std::string_view text);

}  // namespace vl::upload
