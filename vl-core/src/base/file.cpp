#include "base/file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace vl::base {

namespace {

std::string os_error(int err) { return std::system_category().message(err); }

}  // namespace

Status<> replace_file(const std::filesystem::path& file, std::string_view text, unsigned mode) {
  // A name of its own, so two writers never share the temporary file.
  std::string temp = file.string() + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Err{fmt::format("cannot create {}: {}", temp, os_error(errno))};
  int err = 0;
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = errno;
  for (std::size_t done = 0; done < text.size() && err == 0;) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), file.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return Err{fmt::format("cannot replace {}: {}", file.string(), os_error(err))};
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    return Err{fmt::format("cannot write {}: {}", temp, os_error(err))};
  }
  return ok_unit;
}

}  // namespace vl::base
