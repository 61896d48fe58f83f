#include "activity/screenshot/media_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "activity/classify/lower.h"
#include "base/utf8.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "upload/media_queue.h"

namespace vl::activity::screenshot {

namespace fs = std::filesystem;

fs::path media_root() { return upload::media_root(); }

fs::path media_folder(std::string_view org_id, std::string_view user_id, std::string_view kind) {
  const std::string day = platform::local_day(platform::clock().now().seconds);
  return media_root() / kind / org_id / user_id / day;
}

namespace {

char map_char(UChar32 c) {
  switch (c) {
    case ' ':
      return '-';
    case '-':
      return 0;  // unchanged
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return '_';
    default:
      break;
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return 0;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return 0;
    default:
      return '_';
  }
}

}  // namespace

std::string sanitize_file_name_part(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {  // a sequence that is not UTF-8 is one character that is neither
      out.push_back('_');
      continue;
    }
    if (char replacement = map_char(c))
      out.push_back(replacement);
    else
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string screenshot_file_name(std::string_view org_id, std::string_view user_id,
                                 std::string_view tracking_start, std::string_view interval_id,
                                 std::string_view process_name, std::uint32_t display_number) {
  const std::string stamp = platform::local_compact_stamp(platform::clock().now());
  const std::string process = classify::to_lower(sanitize_file_name_part(process_name));
  return fmt::format("{}_{}_{}_{}_{}_{}_{}.webp", org_id, user_id, tracking_start, interval_id,
                     stamp, process, display_number);
}

std::string path_text(const fs::path& path) { return base::to_valid_utf8(path.native()); }

namespace {

constexpr int kMaxNameAttempts = 1000;

std::string candidate_name(std::string_view file_name, int attempt) {
  if (attempt == 1) return std::string(file_name);
  const std::size_t dot = file_name.rfind('.');
  const std::size_t cut = dot == std::string_view::npos || dot == 0 ? file_name.size() : dot;
  return fmt::format("{}-{}{}", file_name.substr(0, cut), attempt, file_name.substr(cut));
}

}  // namespace

std::string FileWrite::error_text() const { return std::generic_category().message(error); }

FileWrite write_media_file(const fs::path& path, int open_flags,
                           std::span<const std::uint8_t> bytes) {
  FileWrite w;
  // Media files show what was on the screen: readable by their owner only.
  const int fd = ::open(path.c_str(), open_flags | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    w.error = errno;
    return w;
  }
  w.opened = true;
  while (w.written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + w.written, bytes.size() - w.written);
    if (n < 0) {
      if (errno == EINTR) continue;
      w.error = errno;
      break;
    }
    w.written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && w.error == 0) w.error = errno;
  return w;
}

NewFile create_new_file(const fs::path& folder, std::string_view file_name,
                        std::span<const std::uint8_t> bytes) {
  NewFile made;
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    made.name = candidate_name(file_name, attempt);
    made.write = write_media_file(folder / made.name, O_CREAT | O_EXCL, bytes);
    if (!made.write.opened && made.write.error == EEXIST) continue;
    return made;
  }
  made.write = FileWrite{};
  made.write.error = EEXIST;
  return made;
}

Result<std::string> write_new_file(const fs::path& folder, std::string_view file_name,
                                   std::span<const std::uint8_t> bytes) {
  NewFile made = create_new_file(folder, file_name, bytes);
  const fs::path path = folder / made.name;
  if (!made.write.opened && made.write.error == EEXIST)
    return Err{fmt::format("no free file name for {} in {}", file_name, path_text(folder))};
  if (!made.write.ok()) {
    if (made.write.opened) ::unlink(path.c_str());
    return Err{fmt::format("{} ({})", made.write.error_text(), path_text(path))};
  }
  return std::move(made.name);
}

}  // namespace vl::activity::screenshot
