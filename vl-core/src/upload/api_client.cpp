#include "upload/api_client.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/utf8.h"
#include "platform/console.h"
#include "upload/upload_queue.h"

namespace vl::upload {

namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// The whole file, or the error text of the step that failed.
Result<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err{fmt::format("Failed to open file {}: {}", path, system_error_text(errno))};
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return Err{fmt::format("Failed to read file {}: {}", path, system_error_text(error))};
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

Result<UploadResponse> judge(const net::HttpResult& sent) {
  if (!sent) {
    if (sent.error().kind == net::ErrorKind::HeadTimeout)
      return Err{fmt::format("Request timeout after {} seconds", kUploadHeadLimit.count())};
    return Err{fmt::format("Request failed: {}", sent.error().message)};
  }
  const net::Response& response = *sent;
  switch (response.status) {
    case 200:
    case 201: {
      auto parsed = parse_upload_response(response.body);
      if (!parsed) return Err{fmt::format("Failed to parse response: {}", parsed.error().text())};
      return std::move(parsed).value();
    }
    case 401:
      return Err{std::string(kAuthenticationFailed)};
    case 413:
      return Err{
          fmt::format("413 Payload Too Large \u2014 server said: {}", net::body_text(response))};
    case 429:
      return Err{std::string("Rate limit exceeded. Please try again later.")};
    default:
      return Err{fmt::format("Upload failed with status {}: {}", net::status_text(response.status),
                             net::body_text(response))};
  }
}

}  // namespace

Result<UploadResponse> upload_file(const ApiClient& api, const std::string& file_path,
                                   const std::optional<std::string>& structured_filename,
                                   const std::optional<std::string>& description,
                                   const std::vector<std::string>& tags) {
  auto data = read_whole_file(file_path);
  if (!data) return Err{std::move(data).take_error()};
  const std::string name = upload_name(file_path, structured_filename);
  const std::string content_type(content_type_for(name));
  console::outf("📤 Uploading {} ({}, {} bytes)", name, content_type, data->size());

  net::Form form;
  form.push_back(net::FormPart{.name = "file",
                               .data = std::move(data).value(),
                               .filename = name,
                               .content_type = content_type});
  if (description) form.push_back(net::FormPart{.name = "description", .data = *description});
  if (!tags.empty()) form.push_back(net::FormPart{.name = "tags", .data = tags_to_json(tags)});

  net::Request request;
  request.method = net::Method::Post;
  request.url = api.base_url + std::string(kMediaUploadPath);
  request.headers = {{"Authorization", "Bearer " + api.token}};
  request.body = std::move(form);
  request.head_timeout = kUploadHeadLimit;
  return judge(api.client.send(request));
}

Result<ApiClient> build_api_client(std::string base_url, std::string token) {
  auto client = net::Client::create(net::ClientOptions{
      .timeout = kUploadRequestLimit,
      .pool_idle_timeout = std::chrono::seconds(90),
      .pool_max_idle = 10,
      .max_body_bytes = kMaxUploadAnswerBytes,
  });
  if (!client) return Err{std::move(client).take_error()};
  return ApiClient{std::move(base_url), std::move(token), std::move(client).value()};
}

std::string upload_name(std::string_view file_path,
                        const std::optional<std::string>& structured_filename) {
  if (structured_filename) return *structured_filename;
  const std::string last = std::filesystem::path(std::string(file_path)).filename().native();
  if (!last.empty() && base::is_valid_utf8(last)) return last;
  return "unknown";
}

std::string_view content_type_for(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  const std::string_view component =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string extension(component.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"png", "image/png"},       {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},       {"webp", "image/webp"},       {"mp4", "video/mp4"},
      {"avi", "video/x-msvideo"}, {"mov", "video/quicktime"},   {"webm", "video/webm"},
      {"h264", "video/h264"},     {"json", "application/json"},
  };
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  return "application/octet-stream";
}

}  // namespace vl::upload
