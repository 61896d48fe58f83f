#pragma once

// Where media files lie and how they are named: root / kind / organisation / user / day.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::activity::screenshot {

// VL_MEDIA_DIR when set, else the folder "generated" of the current directory. Read afresh
// at every call.
std::filesystem::path media_root();

// root / kind ("screenshots", "recordings") / organisation id / user id / local date
// "%Y-%m-%d" now. Creates nothing.
std::filesystem::path media_folder(std::string_view org_id, std::string_view user_id,
                                   std::string_view kind);

// Maps each character: space to "-", letters, digits and "-" unchanged, anything else
// (file-name specials, "_" and "." included) to "_". Not lower-cased.
std::string sanitize_file_name_part(std::string_view text);

// "{org}_{user}_{tracking start}_{interval id}_{local time
// %Y%m%d_%H%M%S}_{process}_{display}.webp", the process name sanitised and lower-cased, the time
// read now.
std::string screenshot_file_name(std::string_view org_id, std::string_view user_id,
                                 std::string_view tracking_start, std::string_view interval_id,
                                 std::string_view process_name, std::uint32_t display_number);

// A path as text, any sequence that is not UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// One write of a media file: whether the file opened, how many bytes reached it, and the
// error number of the failure (0 when there was none).
struct FileWrite {
  bool opened = false;
  std::size_t written = 0;
  int error = 0;
  bool ok() const { return error == 0; }
  std::string error_text() const;
};

// Opens the file with the flags (O_WRONLY and O_CLOEXEC added; created readable by its owner
// only) and writes every byte, then closes it.
FileWrite write_media_file(const std::filesystem::path& path, int open_flags,
                           std::span<const std::uint8_t> bytes);

// Creates a file of the folder that did not exist before, under `file_name` or, when a file
// of that name exists, under "<stem>-2<ext>", "<stem>-3<ext>", ..., and writes the bytes;
// answers the name tried last and the write (a write that failed part-way leaves its file).
struct NewFile {
  std::string name;
  FileWrite write;
};
NewFile create_new_file(const std::filesystem::path& folder, std::string_view file_name,
                        std::span<const std::uint8_t> bytes);

// Writes the bytes to a file of the folder that did not exist before: under `file_name`, or
// when a file of that name exists, under "<stem>-2<ext>", "<stem>-3<ext>", ... Answers the
// name used. A failed write leaves no file behind.
Result<std::string> write_new_file(const std::filesystem::path& folder, std::string_view file_name,
                                   std::span<const std::uint8_t> bytes);

}  // namespace vl::activity::screenshot
