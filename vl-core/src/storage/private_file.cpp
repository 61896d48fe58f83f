#include "storage/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vl::storage {

Result<bool> create_private_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return Err{std::error_code(errno, std::generic_category()).message()};
  }
  // The umask may have taken bits away; the owner needs both.
  int rc = ::fchmod(fd, 0600);
  int error = errno;
  ::close(fd);
  if (rc != 0) return Err{std::error_code(error, std::generic_category()).message()};
  return true;
}

}  // namespace vl::storage
