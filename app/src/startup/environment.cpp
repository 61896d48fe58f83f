#include "startup/environment.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "auth/network/settings.h"
#include "device/folders.h"
#include "platform/console.h"
#include "platform/env.h"

namespace vl::startup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSpace = " \t\r";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

bool is_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Reads a quoted value starting just after its opening quote at text[at]; answers the value
// and the position after the closing quote.
Result<std::pair<std::string, std::size_t>> read_quoted(std::string_view text, std::size_t at,
                                                        char quote) {
  std::string value;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == quote) return std::pair{std::move(value), i + 1};
    if (quote == '"' && c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      switch (next) {
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        case 'r':
          value += '\r';
          break;
        case '"':
          value += '"';
          break;
        case '\\':
          value += '\\';
          break;
        default:
          value += '\\';
          value += next;
      }
      continue;
    }
    value += c;
  }
  return Err{std::string("unterminated quoted value")};
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> parse_env_text(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> vars;
  std::size_t pos = 0;
  std::size_t line_no = 0;
  while (pos < text.size()) {
    ++line_no;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t line_start = pos;
    pos = end + 1;

    const std::string_view body = trim(line);
    if (body.empty() || body.front() == '#') continue;
    std::string_view rest = body;
    if (rest.starts_with("export ")) rest = trim(rest.substr(7));
    const auto eq = rest.find('=');
    const std::string_view name = eq == std::string_view::npos ? rest : trim(rest.substr(0, eq));
    if (eq == std::string_view::npos || !is_name(name))
      return Err{fmt::format("line {}: expected NAME=VALUE", line_no)};

    std::string_view raw = rest.substr(eq + 1);
    raw.remove_prefix(std::min(raw.find_first_not_of(kSpace), raw.size()));
    std::string value;
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
      // A quoted value may run over the following lines: read it from the whole text.
      const std::size_t quote_at = static_cast<std::size_t>(raw.data() - text.data());
      auto quoted = read_quoted(text, quote_at + 1, raw.front());
      if (!quoted) return Err{fmt::format("line {}: {}", line_no, quoted.error())};
      value = std::move(quoted->first);
      const std::size_t after = quoted->second;
      std::size_t tail_end = text.find('\n', after);
      if (tail_end == std::string_view::npos) tail_end = text.size();
      const std::string_view tail = trim(text.substr(after, tail_end - after));
      if (!tail.empty() && tail.front() != '#')
        return Err{fmt::format("line {}: unexpected text after the quoted value", line_no)};
      for (std::size_t i = line_start; i < tail_end; ++i) line_no += text[i] == '\n';
      pos = tail_end + 1;
    } else {
      const auto comment = raw.find(" #");
      value = std::string(trim(comment == std::string_view::npos ? raw : raw.substr(0, comment)));
    }
    vars.emplace_back(std::string(name), std::move(value));
  }
  return vars;
}

Status<> load_env_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return Err{std::string("is a directory")};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err{std::string("cannot be read")};
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return Err{std::string("cannot be read")};
  auto vars = parse_env_text(text);
  if (!vars) return Err{std::move(vars).take_error()};
  platform::Env& env = platform::env();
  for (const auto& [name, value] : *vars) {
    if (!env.get(name)) env.set(name, value);
  }
  return ok_unit;
}

void load_environment(const fs::path& working_dir, const fs::path& executable_dir) {
  std::vector<std::pair<std::string, fs::path>> candidates;
  for (const char* relative : {".env", "../.env", "../../.env"})
    candidates.emplace_back(relative, working_dir / relative);
  if (!executable_dir.empty()) {
    const fs::path beside = executable_dir / ".env";
    candidates.emplace_back(beside.string(), beside);
  }
  for (const auto& [shown, path] : candidates) {
    if (!path_exists(path)) continue;
    if (auto loaded = load_env_file(path); loaded) {
      console::outf("✅ Loaded environment variables from: {}", shown);
      return;
    } else {
      console::outf("⚠️ Failed to load .env from {}: {}", shown, loaded.error());
    }
  }
  for (fs::path dir = working_dir;; dir = dir.parent_path()) {
    const fs::path file = dir / ".env";
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
      if (load_env_file(file)) {
        console::out("✅ Loaded environment variables from default location");
        return;
      }
      break;
    }
    if (!dir.has_parent_path() || dir.parent_path() == dir) break;
  }
  console::out("⚠️ No .env file found, using system environment variables only");
}

void apply_env_defaults() {
  platform::Env& env = platform::env();
  const std::string base = auth::network::NetworkSettings{}.default_api_base_url;
  if (!env.get("API_BASE_URL")) {
    env.set("API_BASE_URL", base);
    console::outf("⚠️ Runtime API_BASE_URL not found, using compile-time value: {}", base);
  }
  if (!env.get("UI_API_BASE_URL")) {
    const std::string ui = base + "/api/v1";
    env.set("UI_API_BASE_URL", ui);
    console::outf("⚠️ Runtime UI_API_BASE_URL not found, using compile-time value: {}", ui);
  }
  if (!env.get("NATIVE_LOG")) {
    env.set("NATIVE_LOG", "info");
    console::out("⚠️ Runtime NATIVE_LOG not found, using default: info");
  }
  if (!env.get("VL_MEDIA_DIR")) {
    auto data_dir = device::get_app_data_dir();
    if (!data_dir) {
      console::errf("⚠️ Failed to resolve app data directory for VL_MEDIA_DIR: {}",
                    data_dir.error());
      return;
    }
    const fs::path media = *data_dir / "media";
    if (auto made = device::create_private_dir(media); !made)
      console::errf("⚠️ Could not create media directory {}: {}", media.string(), made.error());
    env.set("VL_MEDIA_DIR", media.string());
    console::outf("📸 VL_MEDIA_DIR set to: {}", media.string());
  }
}

void print_environment_report() {
  const std::string rule(32, '=');
  console::out("");
  console::out("🔍 ENVIRONMENT VARIABLES DEBUG:");
  console::out(rule);
  for (std::string_view name : {"API_BASE_URL", "UI_API_BASE_URL", "ACCESS_TOKEN", "NATIVE_LOG"}) {
    const std::optional<std::string> value = platform::env().get(name);
    if (!value) {
      console::outf("❌ {}: Not set", name);
    } else if (name.find("TOKEN") != std::string_view::npos) {
      console::outf("✅ {}: ******** (length: {})", name, value->size());
    } else {
      console::outf("✅ {}: {}", name, *value);
    }
  }
  console::out(rule);
  console::out("");
}

}  // namespace vl::startup
