#include "shell/opener.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <filesystem>
#include <system_error>

#include "config/capabilities.h"
#include "shell/args.h"

namespace vl::shell {

namespace fs = std::filesystem;

namespace {

// The file URI of an existing file or folder given by an absolute path.
Result<std::string> file_uri(std::string_view path) {
  const fs::path file(path);
  std::error_code ec;
  if (path.empty() || !file.is_absolute()) {
    return Err{fmt::format("Not allowed to open path {}: not an absolute path", path)};
  }
  if (!fs::exists(file, ec)) return Err{fmt::format("Failed to open path {}: not found", path)};
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "not a file name";
    if (error) g_error_free(error);
    return Err{fmt::format("Failed to open path {}: {}", path, text)};
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

}  // namespace

Status<> launch_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return Err{fmt::format("Failed to open {}: {}", uri, text)};
  }
  return ok_unit;
}

Opener::Opener(std::vector<std::string> url_patterns, Launcher launcher)
    : patterns_(std::move(url_patterns)),
      launcher_(launcher ? std::move(launcher) : Launcher(launch_default_handler)) {}

bool Opener::allows(std::string_view url) const {
  // A control character or space could make the handler read another address than the one
  // checked.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  for (const std::string& pattern : patterns_) {
    if (config::pattern_matches(pattern, url)) return true;
  }
  return false;
}

Status<> Opener::open_url(std::string_view url) {
  if (!allows(url)) return Err{fmt::format("Not allowed to open url {}", url)};
  return launcher_(std::string(url));
}

Status<> Opener::open_path(std::string_view path) {
  auto uri = file_uri(path);
  if (!uri) return Err{uri.error()};
  return launcher_(*uri);
}

Status<> Opener::reveal_item_in_dir(std::string_view path) {
  auto uri = file_uri(path);
  if (!uri) return Err{uri.error()};
  auto folder = file_uri(fs::path(path).parent_path().string());
  if (!folder) return Err{folder.error()};
  return launcher_(*folder);
}

std::optional<commands::Answer> Opener::invoke(std::string_view command, const json::Value& args) {
  using commands::Answer;
  const char* key = command == "open_url" ? "url" : "path";
  Status<> (Opener::*operation)(std::string_view) = nullptr;
  if (command == "open_url") operation = &Opener::open_url;
  if (command == "open_path") operation = &Opener::open_path;
  if (command == "reveal_item_in_dir") operation = &Opener::reveal_item_in_dir;
  if (!operation) return std::nullopt;
  auto target = text_arg(args, command, key);
  if (!target) return Answer(Err{target.error()});
  if (auto done = (this->*operation)(*target); !done) return Answer(Err{done.error()});
  return Answer(commands::json_null());
}

}  // namespace vl::shell
