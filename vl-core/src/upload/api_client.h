#pragma once

// The client of the service's media endpoint: one multipart POST per file, with the answer
// read as UploadResponse or the failure worded as an error text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/http.h"
#include "upload/response.h"

namespace vl::upload {

inline constexpr std::string_view kMediaUploadPath = "/api/v1/media/upload";
// The whole request, from connecting until the answer has been read.
inline constexpr std::chrono::seconds kUploadRequestLimit{60};
// Sending, until the answer's status line and headers have arrived.
inline constexpr std::chrono::seconds kUploadHeadLimit{120};
// The answers of the media endpoint are small; a larger one fails the request.
inline constexpr std::size_t kMaxUploadAnswerBytes = 64 * 1024;

// The error text of an answer 401, and of nothing else: an upload fails for authentication
// only when the server answered so.
inline constexpr std::string_view kAuthenticationFailed =
    "Authentication failed. Token may be expired.";

struct ApiClient {
  std::string base_url;  // the endpoint path is appended unchanged
  std::string token;     // sent as a bearer token; never shown
  net::Client client;    // shared by the uploads of one cycle
};

// Fails with the HTTP layer's error when its client cannot be made.
Result<ApiClient> build_api_client(std::string base_url, std::string token);

// Reads the file whole and sends it as the part "file", named after the structured file name
// (else the file's own name, else "unknown"), then "description" when given and "tags" (a
// JSON array) when not empty. Answers the server's answer to a 200 or 201, else the error
// text. Blocks until the answer (call it on the blocking pool); never retries, never touches
// the file.
Result<UploadResponse> upload_file(const ApiClient& api, const std::string& file_path,
                                   const std::optional<std::string>& structured_filename,
                                   const std::optional<std::string>& description,
                                   const std::vector<std::string>& tags);

// The name the file is sent under.
std::string upload_name(std::string_view file_path,
                        const std::optional<std::string>& structured_filename);
// The content type of a name, by the extension of its last component ("/" or "\"
// separated), compared in lower case; "application/octet-stream" for any other.
std::string_view content_type_for(std::string_view name);

}  // namespace vl::upload
