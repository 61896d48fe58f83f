#include "upload/legacy_queue.h"

namespace vl::upload {

Result<std::vector<OldItem>, json::JsonError> parse_legacy_queue(std::string_view text) {
  return json::read_json_text<std::vector<OldItem>>(text);
}

}  // namespace vl::upload
