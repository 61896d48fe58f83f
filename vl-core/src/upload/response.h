#pragma once

// The server's answer to a media upload.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/error.h"
#include "json/record.h"

namespace vl::upload {

struct MediaAsset {
  std::int32_t id = 0;
  std::string url;
  std::string type;
  std::string file_name;
  std::int64_t uploaded_at = 0;

  friend bool operator==(const MediaAsset&, const MediaAsset&) = default;
};

constexpr auto json_fields(json::Tag<MediaAsset>) {
  using R = MediaAsset;
  using json::field;
  return json::record("MediaAsset", field("id", &R::id), field("url", &R::url),
                      field("type", &R::type), field("fileName", &R::file_name),
                      field("uploadedAt", &R::uploaded_at));
}

struct UploadResponse {
  bool success = false;
  MediaAsset data;

  friend bool operator==(const UploadResponse&, const UploadResponse&) = default;
};

constexpr auto json_fields(json::Tag<UploadResponse>) {
  using R = UploadResponse;
  using json::field;
  return json::record("UploadResponse", field("success", &R::success), field("data", &R::data));
}

// Reads the body of a 200 or 201 answer.
Result<UploadResponse, json::JsonError> parse_upload_response(std::string_view body);

}  // namespace vl::upload
