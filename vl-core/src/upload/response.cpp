#include "upload/response.h"

namespace vl::upload {

Result<UploadResponse, json::JsonError> parse_upload_response(std::string_view body) {
  return json::read_json_text<UploadResponse>(body);
}

}  // namespace vl::upload
