#include "activity/logger/archive/sync_status.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/file.h"

namespace vl::activity::logger {

namespace {

std::string os_error(int err) { return std::system_category().message(err); }

}  // namespace

std::string render_sync_status(const SyncStatus& status) { return json::write_json_pretty(status); }

Result<SyncStatus, json::JsonError> parse_sync_status(std::string_view text) {
  return json::read_json_text<SyncStatus>(text);
}

Result<SyncStatus> read_sync_status(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) && !ec) return SyncStatus{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Err{fmt::format("cannot read {}: {}", file.string(), os_error(errno))};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Err{fmt::format("cannot read {}", file.string())};
  auto status = parse_sync_status(text.str());
  if (!status) return Err{status.error().text()};
  return std::move(status).value();
}

Status<> write_sync_status(const std::filesystem::path& file, const SyncStatus& status) {
  return base::replace_file(file, render_sync_status(status), 0644);
}

}  // namespace vl::activity::logger
