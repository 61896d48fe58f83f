#include "activity/logger/archive/sync_status.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vl::activity::logger {

namespace {

std::string os_error(int err) { return std::system_category().message(err); }

// Writes all of `text` to a new file and flushes it to disk.
Status<> write_synced(const std::filesystem::path& file, std::string_view text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Err{fmt::format("cannot create {}: {}", file.string(), os_error(errno))};
  int err = 0;
  for (std::size_t done = 0; done < text.size() && err == 0;) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return Err{fmt::format("cannot write {}: {}", file.string(), os_error(err))};
  return ok_unit;
}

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
  std::filesystem::path temp = file;
  temp += ".tmp";
  if (auto written = write_synced(temp, render_sync_status(status)); !written) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return written;
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return Err{fmt::format("cannot replace {}: {}", file.string(), ec.message())};
  }
  return ok_unit;
}

}  // namespace vl::activity::logger
